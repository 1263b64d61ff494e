// What a started program usually inherits: the environment and the path of
// the running program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace process {

// The process environment as "NAME=value" entries, in the order it holds them.
std::vector<std::string> current_environment();

// The full path of the running program, when the system can tell.
std::optional<std::filesystem::path> running_program_path();

}  // namespace process
