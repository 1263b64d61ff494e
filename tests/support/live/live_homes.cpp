#include "tests/support/live/live_homes.hpp"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "tests/support/live/stop_cleanup.hpp"
#include "tests/support/live/tree_removal.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

// The lock is held for a mkdir or a vector operation only; the removal of
// the trees happens outside it.
constinit std::mutex live_mutex;
constinit bool stopped = false;
// Removals that owners took out of the record and have not finished; the
// stop handler waits for them, since the process ends after it.
constinit std::atomic<unsigned> owner_removals{0};
// Writes into homes under way (LiveHomeWrite).
constinit std::atomic<unsigned> writes{0};

std::vector<fs::path>& live_homes() {
  static std::vector<fs::path> homes;
  return homes;
}

// Straight to the standard error descriptor, past any test's capture: a home
// left on disk concerns whoever runs the program, whichever test made it.
void remove_or_warn(const fs::path& home) noexcept {
  const int error = remove_tree(home);
  if (error == 0) return;
  try {
    runner::write_all(STDERR_FILENO, "warning: could not remove the scratch home " +
                                         runner::quote_literal(home.native()) + ": " +
                                         runner::describe_os_error(error) + "\n");
  } catch (...) {
    // Out of memory, or standard error is gone: nowhere to say it.
  }
}

// How long the stop waits for writes into homes to end: a write is a few
// small files, far quicker than this.
constexpr int kWriteWaitSteps = 1000;
constexpr long kWriteWaitStepNanoseconds = 1'000'000;

void wait_for_writes() noexcept {
  for (int step = 0; writes.load() != 0 && step < kWriteWaitSteps; ++step) {
    const timespec pause{0, kWriteWaitStepNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
}

// Registered during static initialisation, before main: a stop in the first
// moments of a run finds it in place. Every program that makes homes links
// this file.
[[maybe_unused]] const bool stop_cleanup_registered = (register_stop_cleanup(), true);

}  // namespace

void remove_all_live_homes() noexcept {
  std::vector<fs::path> homes;
  {
    const std::lock_guard lock(live_mutex);
    stopped = true;
    homes.swap(live_homes());
  }
  // A write that adds entries while a home is emptied would keep it on disk.
  wait_for_writes();
  for (const fs::path& home : homes) remove_or_warn(home);
  // No owner can start a removal now: the record is empty.
  for (unsigned left = owner_removals.load(); left != 0; left = owner_removals.load()) {
    owner_removals.wait(left);
  }
}

LiveHomeWrite::LiveHomeWrite() {
  const std::lock_guard lock(live_mutex);
  if (stopped) {
    throw std::system_error(ECANCELED, std::generic_category(),
                            "the run is stopping: its homes are being removed");
  }
  writes.fetch_add(1);
}

LiveHomeWrite::~LiveHomeWrite() {
  writes.fetch_sub(1);
}

int create_live_home(const fs::path& path) {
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
  {
    const std::lock_guard lock(live_mutex);
    auto& homes = live_homes();
    const auto found = std::find(homes.begin(), homes.end(), path);
    // Not recorded: the stop handler has taken it over.
    if (found == homes.end()) return;
    homes.erase(found);
    owner_removals.fetch_add(1);
  }
  remove_or_warn(path);
  owner_removals.fetch_sub(1);
  owner_removals.notify_all();
}

void forget_live_home(const fs::path& path) noexcept {
  const std::lock_guard lock(live_mutex);
  auto& homes = live_homes();
  const auto found = std::find(homes.begin(), homes.end(), path);
  if (found != homes.end()) homes.erase(found);
}

}  // namespace support
