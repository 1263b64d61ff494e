// A live-session record laid under the tool's home before the tool runs:
// mavery/{mav_id}/ready (empty) and mavery/{mav_id}/info.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace support {

struct LiveSession {
  std::string mav_id;
  std::string session_id;

  // The bytes of info.json for a session owned by process `pid`: one compact
  // JSON object with its members in a fixed order, no final line feed.
  std::string serialise(std::uint64_t pid) const;

  // Writes the record under `home` for the running process, creating missing
  // directories below the home and replacing files that exist. The home
  // itself is never created: a missing one fails the write (ENOENT). Throws
  // std::system_error.
  void write(const std::filesystem::path& home) const;
};

}  // namespace support
