// A file named by an open directory and a name in it: calls made relative to
// the directory reach the same file whatever the working directory becomes.
#pragma once

#include <string>

#include "runner/base/file.hpp"

namespace runner {

struct PathInDirectory {
  UniqueFd directory;  // opened with O_PATH: searched, never read
  std::string name;    // one component, never "." or ".."
};

// Opens the directory that holds `path` ("." for a bare name). Throws
// std::system_error: EISDIR when the form of `path` names a directory (it
// ends in '/', or its last component is "." or ".."), else what opening the
// directory gave (ENOENT for a missing one, ENOTDIR, EACCES).
PathInDirectory open_parent(const std::string& path);

}  // namespace runner
