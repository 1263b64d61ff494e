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

// What becomes of a failed scenario's home: removed like any other, or kept;
// a kept one is moved into `destination` when there is one, so that a test
// engine keeps it once the test is over, and stays where it was made
// otherwise.
struct FailedHomes {
  bool keep = false;
  std::optional<std::filesystem::path> destination{};
  bool operator==(const FailedHomes&) const = default;
};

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
// `destination`, named after the running test (else after the home itself),
// when there is one, and returns where the home is now. A move that fails
// leaves it where it was and says why on standard error.
std::filesystem::path keep_failed_home(const std::filesystem::path& home,
                                       const std::optional<std::filesystem::path>& destination);

// `text` as one word that can be copied from a terminal into a POSIX shell:
// bare when every byte is one the shell takes literally, else single-quoted,
// with bytes that are not UTF-8 and control characters written as $'\xNN'
// escapes, so that the terminal shows nothing in their place.
std::string pastable_shell_word(std::string_view text);

// The last line of a failed scenario's output when its home is kept; the
// home's path is a pastable shell word.
std::string kept_home_note(const std::filesystem::path& home);

}  // namespace support
