// QOR_KEEP_FAILED: a failed scenario's scratch home stays, holding a script
// that runs the tool again as the scenario ran it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// What a kept home holds besides the tool's leftovers: the script that runs
// the tool again, and the payload, byte for byte, beside it.
inline constexpr std::string_view kReplayScriptName = "replay.sh";
inline constexpr std::string_view kReplayPayloadName = "replay-payload";

// Whether failed scenarios' homes are kept: QOR_KEEP_FAILED is set to
// anything but nothing or "0".
bool keep_failed_homes();

// Where kept homes are moved so that a test engine keeps them once the test
// is over: TEST_UNDECLARED_OUTPUTS_DIR when set and not empty, joined onto
// the working directory when relative: the one of the moment a value is first
// read, before main for the program's own. Nothing otherwise: homes stay
// where they were made.
std::optional<std::filesystem::path> kept_homes_destination();

// Moves the directory `home` into `destination`, as the folder `name`, or
// `name.2`, `name.3` and so on when that name is taken, and returns its new
// path. Across file systems the tree is copied (copy_tree, tree_copy.hpp)
// and the original removed (named on standard error when it cannot be);
// when the copy had to leave entries out, the original stays too, and
// standard error names each entry left out and why. Throws
// std::system_error, naming the paths, when the home cannot be moved: it is
// then left as it was.
std::filesystem::path move_kept_home(const std::filesystem::path& home,
                                     const std::filesystem::path& destination,
                                     std::string_view name);

// Keeps the failed scenario's `home` (made by create_live_home): moves it to
// kept_homes_destination(), named after the running test (else after the
// home itself), when that is set, and returns where the home is now. A move
// that fails leaves it where it was and says why on standard error.
std::filesystem::path keep_failed_home(const std::filesystem::path& home);

// `text` as one word that can be copied from a terminal into a POSIX shell:
// bare when every byte is one the shell takes literally, else single-quoted,
// with bytes that are not UTF-8 and control characters written as $'\xNN'
// escapes, so that the terminal shows nothing in their place.
std::string pastable_shell_word(std::string_view text);

// The last line of a failed scenario's output when its home is kept; the
// home's path is a pastable shell word.
std::string kept_home_note(const std::filesystem::path& home);

}  // namespace support
