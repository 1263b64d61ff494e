/*
 * Splits "NAME=value" entries at their first equals sign and returns views into the caller's
 * strings, which must outlive the results.
 */
#include "tests/support/tool/environment_entries.hpp"

namespace support {

std::string_view entry_name(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

std::optional<std::string_view> entry_value(std::span<const std::string> environment,
                                            std::string_view name) {
  for (const std::string& entry : environment) {
    const std::size_t equals = entry.find('=');
    // An entry without "=" is skipped, so it never counts as set to empty.
    if (equals != std::string::npos && std::string_view(entry).substr(0, equals) == name) {
      return std::string_view(entry).substr(equals + 1);
    }
  }
  return std::nullopt;
}

}  // namespace support
