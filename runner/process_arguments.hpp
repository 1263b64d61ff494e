// The running process's command line, as the operating system holds it.
#pragma once

#include <string>
#include <vector>

namespace runner {

// The arguments of this process, the program name first (from
// /proc/self/cmdline). Empty when they cannot be read.
std::vector<std::string> process_arguments();

}  // namespace runner
