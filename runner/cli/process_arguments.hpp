// The running process's command line, as the operating system holds it.
#pragma once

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

}  // namespace runner
