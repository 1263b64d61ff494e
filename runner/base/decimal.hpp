// Unsigned decimal numbers as the command line and the environment give them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runner {

// The value of a decimal text, or why it has none. `reason` is one of three
// fixed texts, quoted as is in the runner's messages:
//   "cannot parse integer from empty string"
//   "invalid digit found in string"
//   "number too large to fit in target type"
struct DecimalNumber {
  std::optional<std::uint64_t> value;
  std::string_view reason;  // empty when `value` is present
};

// Reads `text` as an unsigned 64-bit number: decimal digits only, optionally
// after one "+"; nothing is trimmed. The text is read from the left and the
// first fault found decides the reason, so "99999999999999999999x" is too
// large and "x99999999999999999999" has an invalid digit.
DecimalNumber parse_decimal(std::string_view text);

}  // namespace runner
