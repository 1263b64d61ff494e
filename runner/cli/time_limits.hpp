// The value of a time-threshold variable: "WARN,CRITICAL" in milliseconds.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "runner/base/options.hpp"

namespace runner {

// Gives the limits, or the message with which the process has to stop.
std::variant<TimeLimits, std::string> parse_time_limits(std::string_view variable,
                                                        std::string_view value);

}  // namespace runner
