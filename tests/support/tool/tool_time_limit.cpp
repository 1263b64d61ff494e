/*
 * Turns the text of the timeout variable into a default, a limit, no limit, or a message refusing
 * the value.
 */
#include "tests/support/tool/tool_time_limit.hpp"

#include <algorithm>
#include <cstdint>

#include "runner/base/decimal.hpp"
#include "runner/base/quoted.hpp"

namespace support {

ToolTimeLimit tool_time_limit(std::optional<std::string_view> value) {
  if (!value) return kDefaultToolTimeout;
  // The explicit empty check is needed because all_of is true for an empty range. Signs, blanks
  // and fractions such as "1.5" are refused too.
  const bool digits_only = !value->empty() && std::all_of(value->begin(), value->end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (!digits_only) {
    return std::string(kToolTimeoutVariable) +
           " must be a whole number of seconds (0 for no limit), not " +
           runner::quote_literal(*value);
  }
  // The upper bound keeps the deadline within the clock's range.
  const runner::DecimalNumber number = runner::parse_decimal(*value);
  // The largest accepted value is 4294967295; 4294967296 is refused.
  if (!number.value || *number.value > kLargestToolTimeout) {
    return std::string(kToolTimeoutVariable) + " is too large: it must be at most " +
           std::to_string(kLargestToolTimeout) + " seconds (0 for no limit), not " +
           runner::quote_literal(*value);
  }
  // An empty optional means no limit, whereas zero seconds would be a limit.
  if (*number.value == 0) return std::nullopt;
  return std::chrono::seconds(*number.value);
}

}  // namespace support
