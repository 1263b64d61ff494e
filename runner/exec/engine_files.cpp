#include "runner/exec/engine_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"

namespace runner {
namespace {

std::string named(const char* variable, const std::string& path) {
  return std::string(variable) + " " + quote_literal(path);
}

// Creates the file, or sets the times of the one there to now; gives the
// error number of a failure, else 0.
int touch(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return errno;
  return ::futimens(fd.get(), nullptr) == 0 ? 0 : errno;
}

void touch_named(const char* variable, const std::optional<std::string>& path) {
  if (!path) return;
  if (const int error = touch(*path)) {
    throw_os_error(error, "failed to create " + named(variable, *path));
  }
}

}  // namespace

void mark_run_started(const RunOptions& options) {
  touch_named(shard_status_file_variable, options.shard_status_file);
  touch_named(premature_exit_file_variable, options.premature_exit_file);
}

void mark_run_ended(const RunOptions& options) {
  const auto& path = options.premature_exit_file;
  if (!path || ::unlink(path->c_str()) == 0) return;
  const int error = errno;
  if (error == ENOENT) return;
  try {
    write_all(STDERR_FILENO, "warning: could not remove " +
                                 named(premature_exit_file_variable, *path) + ": " +
                                 describe_os_error(error) + "\n");
  } catch (const std::system_error&) {
  }
}

}  // namespace runner
