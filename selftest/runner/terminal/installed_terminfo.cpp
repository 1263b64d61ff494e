/*
 * Walks both trees in the listed order and takes regular files exactly one directory below the
 * root, keyed by canonical path so that the first alias met is kept.
 */
#include "selftest/runner/terminal/installed_terminfo.hpp"

#include <set>
#include <system_error>

namespace selftest {

std::vector<InstalledDescription> installed_descriptions() {
  namespace fs = std::filesystem;
  std::vector<InstalledDescription> found;
  std::set<fs::path> seen;
  for (const fs::path directory : {"/usr/share/terminfo", "/lib/terminfo"}) {
    std::error_code ec;
    // A missing tree sets ec and ends its walk without throwing.
    for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it.depth() != 1 || !fs::is_regular_file(it->path(), ec)) continue;
      const fs::path real = fs::canonical(it->path(), ec);
      if (ec || !seen.insert(real).second) continue;
      found.push_back({directory, it->path().filename().string(), it->path()});
    }
  }
  return found;
}

}  // namespace selftest
