// Decimal text for the numbers of the machine-readable reports.
#pragma once

#include <string>

#include "runner/base/options.hpp"

namespace runner {

// The shortest decimal text that reads back as the same double, never in
// exponent form and without a fractional part when `value` is whole:
// 0, 2, 0.5, 0.000123. `value` must be finite.
std::string format_shortest_decimal(double value);

// `duration` in seconds, as format_shortest_decimal writes it.
std::string shortest_seconds(Duration duration);

}  // namespace runner
