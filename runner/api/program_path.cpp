/*
 * Finds the program's path from Linux's link to the running executable and program_start().
 */
#include "runner/program_path.hpp"

#include "runner/cli/process_arguments.hpp"

namespace runner {

std::optional<std::filesystem::path> program_path() {
  return program_path("/proc/self/exe", program_start());
}

}  // namespace runner
