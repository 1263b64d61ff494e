/*
 * Creates the marker files that the run's options name and removes one of them when the run ends.
 * The RunMarks constructor touches both files and keeps the premature-exit file's directory open.
 * run_ended later unlinks the file through that directory, and does nothing when no such file was
 * asked for.
 */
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
int touch(int directory, const std::string& name) {
  // The descriptor closes on return, after errno has been read into the result.
  const UniqueFd fd(::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return errno;
  // Opening an existing file does not change its times, so they are set explicitly; null times
  // mean now.
  return ::futimens(fd.get(), nullptr) == 0 ? 0 : errno;
}

// The file's directory, opened, and the file touched in it.
PathInDirectory touch_named(const char* variable, const std::string& path) {
  PathInDirectory file;
  int error = 0;
  try {
    file = open_parent(path);
    error = touch(file.directory.get(), file.name);
  } catch (const std::system_error& failure) {
    error = failure.code().value();
  }
  if (error != 0) throw_os_error(error, "failed to create " + named(variable, path));
  return file;
}

}  // namespace

RunMarks::RunMarks(const RunOptions& options) {
  if (options.shard_status_file) {
    touch_named(shard_status_file_variable, *options.shard_status_file);
  }
  if (options.premature_exit_file) {
    premature_exit_file_ = touch_named(premature_exit_file_variable, *options.premature_exit_file);
    premature_exit_path_ = options.premature_exit_file;
  }
}

void RunMarks::run_ended() {
  if (!premature_exit_file_) return;
  const PathInDirectory& file = *premature_exit_file_;
  // A file that is already gone counts as removed.
  if (::unlinkat(file.directory.get(), file.name.c_str(), 0) == 0 || errno == ENOENT) return;
  // Saved first, because building and writing the warning can overwrite errno.
  const int error = errno;
  try {
    write_all(STDERR_FILENO, "warning: could not remove " +
                                 named(premature_exit_file_variable, *premature_exit_path_) + ": " +
                                 describe_os_error(error) + "\n");
  } catch (const std::system_error&) {
  }
}

}  // namespace runner
