/*
 * Copies the environment and looks up the running executable, both read afresh on each call.
 */
#include "process/environment.hpp"

#include <system_error>

extern char** environ;

namespace process {

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::optional<std::filesystem::path> running_program_path() {
  std::error_code error;
  // Without a readable /proc the link cannot be resolved, and the result is empty.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace process
