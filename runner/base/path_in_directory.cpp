/*
 * Splits a path at its last slash and opens only the directory part; the file itself need not
 * exist.
 */
#include "runner/base/path_in_directory.hpp"

#include <fcntl.h>

#include <cerrno>

#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"

namespace runner {

PathInDirectory open_parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A trailing slash leaves an empty name, so "logs/" is refused before anything is opened.
  if (name.empty() || name == "." || name == "..") {
    throw_os_error(EISDIR, "failed to open " + quote_literal(path));
  }
  // For "/a" the slash is at 0 and substr would give an empty path.
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  UniqueFd fd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throw_os_error(errno, "failed to open the directory " + quote_literal(directory));
  return PathInDirectory{std::move(fd), std::move(name)};
}

}  // namespace runner
