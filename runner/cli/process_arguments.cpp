#include "runner/cli/process_arguments.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// main's arguments as the C library's start-up handed them over: glibc calls
// the functions of .init_array with argc, argv and envp. They are copied
// then, before the program can change them.
std::optional<std::vector<std::string>>& saved_arguments() {
  static std::optional<std::vector<std::string>> arguments;
  return arguments;
}

// Where the program was started from, for finding it by its first argument
// once the process may have changed directory or PATH.
std::optional<ProgramStart>& saved_start() {
  static std::optional<ProgramStart> start;
  return start;
}

std::optional<std::string> variable_in(char** envp, std::string_view name) {
  for (char** entry = envp; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
      return std::string(text.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

void save_arguments(int argc, char** argv, char** envp) {
  if (argv == nullptr) return;
  saved_arguments().emplace(argv, argv + argc);
  std::error_code error;
  fs::path working_directory = fs::current_path(error);
  if (argc > 0 && !error) {
    saved_start().emplace(
        ProgramStart{argv[0], std::move(working_directory), variable_in(envp, "PATH")});
  }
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

bool is_executable_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::string default_search_path() {
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string path(size, '\0');
  ::confstr(_CS_PATH, path.data(), size);
  path.pop_back();  // the terminating NUL
  return path;
}

// The first executable `name` in the directories of `search`, as a shell
// finds a command; relative directories start at `working_directory`.
std::optional<fs::path> search_directories(const std::string& name, std::string_view search,
                                           const fs::path& working_directory) {
  for (;;) {
    const std::size_t colon = search.find(':');
    const std::string_view directory = search.substr(0, colon);
    const fs::path candidate = working_directory / fs::path(directory) / name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    search.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<fs::path> program_path(const char* self_link,
                                     const std::optional<ProgramStart>& start) {
  std::error_code error;
  fs::path linked = fs::read_symlink(self_link, error);
  if (!error) return linked;
  if (!start || start->first_argument.empty()) return std::nullopt;
  if (start->first_argument.find('/') != std::string::npos) {
    return start->working_directory / start->first_argument;
  }
  const std::string search = start->search_directories.value_or(default_search_path());
  return search_directories(start->first_argument, search, start->working_directory);
}

const std::optional<ProgramStart>& program_start() {
  return saved_start();
}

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
