// The running process's command line, as the operating system holds it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// The arguments of this process, the program name first: from
// /proc/self/cmdline, or else from main's arguments as the C library handed
// them to the program's start-up. Throws std::system_error when neither can
// be read.
std::vector<std::string> process_arguments();

// The arguments in `path`, NUL-separated, or else `fallback`; throws
// std::system_error with the file's error when there is neither. An empty
// file counts as unreadable: every process has a program name.
std::vector<std::string> process_arguments(const char* path,
                                           const std::optional<std::vector<std::string>>& fallback);

// What the start of the process says about where its program is.
struct ProgramStart {
  std::string first_argument;                     // main's argv[0]
  std::filesystem::path working_directory;        // at start-up
  std::optional<std::string> search_directories;  // PATH at start-up, if set
};

// The start of this process, as its program's start-up saw it; nothing when
// the start-up had no first argument or could not read the working directory.
const std::optional<ProgramStart>& program_start();

// The link `self_link` points at, or else the program `start` names, found
// as program_path() describes; nothing when neither tells.
std::optional<std::filesystem::path> program_path(const char* self_link,
                                                  const std::optional<ProgramStart>& start);

}  // namespace runner
