// How long one run of the tool may take: QOR_TOOL_TIMEOUT, whole seconds,
// 60 when unset, 0 for no limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace support {

inline constexpr std::string_view kToolTimeoutVariable = "QOR_TOOL_TIMEOUT";
inline constexpr std::chrono::seconds kDefaultToolTimeout{60};
inline constexpr std::uint64_t kLargestToolTimeout = std::numeric_limits<std::uint32_t>::max();

// A limit (nothing for none), or the message refusing the variable's value.
using ToolTimeLimit = std::variant<std::optional<std::chrono::seconds>, std::string>;

// The limit a value of the variable gives (nothing for no limit; `value` is
// nothing when the variable is unset), or the message naming the variable and
// the value when it is not a whole number of seconds (decimal digits only) or
// is larger than kLargestToolTimeout.
ToolTimeLimit tool_time_limit(std::optional<std::string_view> value);

}  // namespace support
