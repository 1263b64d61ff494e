// The compiled terminal descriptions installed on this machine, for tests
// that compare the terminfo reader with the system's own tools.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace selftest {

struct InstalledDescription {
  std::filesystem::path directory;  // the terminfo directory holding it
  std::string name;                 // its file name, a name of the terminal
  std::filesystem::path file;
};

// Every description file under /usr/share/terminfo and /lib/terminfo, one
// per distinct file (aliases that link to the same file are left out).
std::vector<InstalledDescription> installed_descriptions();

}  // namespace selftest
