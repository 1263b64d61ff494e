#include "runner/report/number_format.hpp"

#include <array>
#include <cassert>
#include <charconv>

namespace runner {

std::string format_shortest_decimal(double value) {
  // Fixed notation without a precision is the shortest round-trip form; the
  // widest finite double (a sign, 309 integer digits, or "0." and 324
  // fraction digits) fits well within this buffer.
  std::array<char, 400> buffer;
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  assert(error == std::errc{});
  return std::string(buffer.data(), end);
}

std::string shortest_seconds(Duration duration) {
  // One correctly rounded division, so 734912000 ns gives exactly the double
  // nearest to 0.734912.
  return format_shortest_decimal(static_cast<double>(duration.count()) / 1e9);
}

}  // namespace runner
