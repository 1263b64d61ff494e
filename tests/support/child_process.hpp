// Starts a program with all three standard streams piped, feeds it its input
// and collects both outputs in full. The operating-system edge of ToolCommand.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/tool_output.hpp"

namespace support {

struct ChildLaunch {
  std::string program;
  bool search_path = false;              // look a bare `program` up in PATH
  std::vector<std::string> argv;         // argv[0] included
  std::vector<std::string> environment;  // "NAME=value" entries, the child's whole environment
  std::string_view input;                // written to standard input, then closed
};

// Runs `launch` to its end. Three threads write the input and drain both outputs
// at the same time, so no pipe can fill up and block the child or us. A write
// failure (the child stopped reading) ends the input; a read failure yields
// empty bytes for that stream. Throws std::system_error when the child cannot
// be started or waited for.
ToolOutput run_child(const ChildLaunch& launch);

// The process environment as "NAME=value" entries, in the order it holds them.
std::vector<std::string> current_environment();

// The full path of the running program, when the system can tell.
std::optional<std::filesystem::path> running_program_path();

}  // namespace support
