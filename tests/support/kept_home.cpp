#include "tests/support/kept_home.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "tests/support/replay_script.hpp"

namespace support {

bool keep_failed_homes() {
  const char* value = std::getenv("QOR_KEEP_FAILED");
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

std::string kept_home_note(const std::filesystem::path& home) {
  std::string note = "note: kept the scratch home " + home.native();
  std::error_code error;
  // A scenario that failed before running the tool has nothing to replay.
  if (std::filesystem::exists(home / kReplayScriptName, error)) {
    note.append("; ").append(kReplayScriptName).append(" in it runs the tool again");
  }
  return note;
}

}  // namespace support
