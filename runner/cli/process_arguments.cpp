#include "runner/cli/process_arguments.hpp"

#include <fcntl.h>

#include <cerrno>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"

namespace runner {
namespace {

// main's arguments as the C library's start-up handed them over: glibc calls
// the functions of .init_array with argc, argv and envp. They are copied
// then, before the program can change them.
std::optional<std::vector<std::string>>& saved_arguments() {
  static std::optional<std::vector<std::string>> arguments;
  return arguments;
}

void save_arguments(int argc, char** argv, char**) {
  if (argv != nullptr) saved_arguments().emplace(argv, argv + argc);
}

using StartupFunction = void (*)(int, char**, char**);
[[gnu::section(".init_array"), gnu::used]] const StartupFunction kSaveArguments = save_arguments;

// The file's bytes; throws std::system_error naming the path when it cannot
// be read or is empty.
std::string read_file(const char* path) {
  const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) throw_os_error(errno, path);
  std::string bytes = read_all(fd.get(), path);
  if (bytes.empty()) throw_os_error(ENODATA, path);
  return bytes;
}

std::vector<std::string> split_at_nul(const std::string& bytes) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\0', start);
    arguments.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace

std::vector<std::string> process_arguments(
    const char* path, const std::optional<std::vector<std::string>>& fallback) {
  try {
    return split_at_nul(read_file(path));
  } catch (const std::system_error&) {
    if (fallback) return *fallback;
    throw;
  }
}

std::vector<std::string> process_arguments() {
  return process_arguments("/proc/self/cmdline", saved_arguments());
}

}  // namespace runner
