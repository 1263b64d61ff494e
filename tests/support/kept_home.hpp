// QOR_KEEP_FAILED: a failed scenario's scratch home stays, holding a script
// that runs the tool again as the scenario ran it.
#pragma once

#include <filesystem>
#include <string>

namespace support {

// Whether failed scenarios' homes are kept: QOR_KEEP_FAILED is set to
// anything but nothing or "0".
bool keep_failed_homes();

// The last line of a failed scenario's output when its home is kept.
std::string kept_home_note(const std::filesystem::path& home);

}  // namespace support
