// QOR_KEEP_FAILED: a failed scenario's scratch home stays, holding a script
// that runs the tool again as the scenario ran it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// Whether failed scenarios' homes are kept: QOR_KEEP_FAILED is set to
// anything but nothing or "0".
bool keep_failed_homes();

// `text` as one word that can be copied from a terminal into a POSIX shell:
// bare when every byte is one the shell takes literally, else single-quoted,
// with bytes that are not UTF-8 and control characters written as $'\xNN'
// escapes, so that the terminal shows nothing in their place.
std::string pastable_shell_word(std::string_view text);

// The last line of a failed scenario's output when its home is kept; the
// home's path is a pastable shell word.
std::string kept_home_note(const std::filesystem::path& home);

}  // namespace support
