// Where the running program's file is, for programs that run files kept
// beside it.
#pragma once

#include <filesystem>
#include <optional>

namespace runner {

// The running program's path: what /proc/self/exe names, or else, where
// /proc cannot be read, main's first argument as a shell resolved it at
// start-up. With a slash it is taken relative to the working directory the
// process started in; without one it is the first executable regular file of
// that name in the directories of PATH as it was at start-up (unset: the
// system's default search path, confstr(_CS_PATH); an empty entry: the
// working directory). A program started with a made-up first argument may be
// named wrongly, and one found nowhere is nothing.
std::optional<std::filesystem::path> program_path();

}  // namespace runner
