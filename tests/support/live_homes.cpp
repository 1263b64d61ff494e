#include "tests/support/live_homes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "runner/stop_handlers.hpp"
#include "tests/support/tree_removal.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

// The lock is held for a mkdir or a vector operation only; the removal of
// the trees happens outside it.
constinit std::mutex live_mutex;
constinit bool stopped = false;

std::vector<fs::path>& live_homes() {
  static std::vector<fs::path> homes;
  return homes;
}

void remove_all_live_homes() noexcept {
  std::vector<fs::path> homes;
  {
    const std::lock_guard lock(live_mutex);
    stopped = true;
    homes.swap(live_homes());
  }
  for (const fs::path& home : homes) remove_tree(home);
}

void register_stop_handler_once() {
  static const bool registered = (runner::add_stop_handler(remove_all_live_homes), true);
  (void)registered;
}

}  // namespace

int create_live_home(const fs::path& path) {
  register_stop_handler_once();
  fs::path record = path;
  const std::lock_guard lock(live_mutex);
  if (stopped) return ECANCELED;
  // Reserved before the directory exists, so that recording it cannot fail.
  live_homes().reserve(live_homes().size() + 1);
  if (::mkdir(path.c_str(), 0700) != 0) return errno;
  live_homes().push_back(std::move(record));
  return 0;
}

void remove_live_home(const fs::path& path) noexcept {
  // Recorded until removed: a stop during the removal finishes it.
  remove_tree(path);
  forget_live_home(path);
}

void forget_live_home(const fs::path& path) noexcept {
  const std::lock_guard lock(live_mutex);
  auto& homes = live_homes();
  const auto found = std::find(homes.begin(), homes.end(), path);
  if (found != homes.end()) homes.erase(found);
}

}  // namespace support
