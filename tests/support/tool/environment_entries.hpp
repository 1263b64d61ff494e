// An environment as a list of "NAME=value" entries, in the order the process
// holds them: what the tool inherits and what the settings are read from.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace support {

// The part of `entry` before its first "=" (all of it without one).
std::string_view entry_name(std::string_view entry);

// The value of the first entry named `name`, as getenv would find it.
std::optional<std::string_view> entry_value(std::span<const std::string> environment,
                                            std::string_view name);

}  // namespace support
