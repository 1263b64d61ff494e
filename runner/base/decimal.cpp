#include "runner/base/decimal.hpp"

#include <limits>

namespace runner {

DecimalNumber parse_decimal(std::string_view text) {
  if (text.empty()) return {std::nullopt, "cannot parse integer from empty string"};
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  // A lone sign has no digits at all; it counts as a bad digit, not as empty.
  if (digits.empty()) return {std::nullopt, "invalid digit found in string"};

  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return {std::nullopt, "invalid digit found in string"};
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return {std::nullopt, "number too large to fit in target type"};
    value = value * 10 + digit;
  }
  return {value, {}};
}

}  // namespace runner
