/*
 * Turns a variable's text into two limits, or into a message about the first rule it breaks:
 * `500,2000` gives a warn limit of 0.5 seconds and a critical one of 2 seconds.
 */
#include "runner/cli/time_limits.hpp"

#include <chrono>
#include <cstdint>

#include "runner/base/decimal.hpp"

namespace runner {
namespace {

Duration milliseconds(std::uint64_t count) {
  // Limits beyond the range of Duration (about 292 years) saturate.
  constexpr auto max_count = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
  // Must come before the conversion, which multiplies the count and would overflow on a larger
  // one.
  if (count > max_count) return Duration::max();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(count));
}

}  // namespace

std::variant<TimeLimits, std::string> parse_time_limits(std::string_view variable,
                                                        std::string_view value) {
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) {
    return "Duration variable " + std::string(variable) +
           " expected to have 2 numbers separated by comma, but got " + std::string(value);
  }
  // Only the first comma splits; a further one stays in the second part.
  const std::string_view parts[] = {value.substr(0, comma), value.substr(comma + 1)};
  std::uint64_t millis[2] = {};
  for (int i = 0; i < 2; ++i) {
    const DecimalNumber number = parse_decimal(parts[i]);
    if (!number.value) {
      return "Duration value in variable " + std::string(variable) +
             " is expected to be a number, but got " + std::string(parts[i]);
    }
    millis[i] = *number.value;
  }
  // Compares the raw counts, since saturated limits would look equal. Equal values are accepted.
  if (millis[0] > millis[1]) {
    return std::string("Test execution warn time should be less or equal to the critical time");
  }
  return TimeLimits{milliseconds(millis[0]), milliseconds(millis[1])};
}

}  // namespace runner
