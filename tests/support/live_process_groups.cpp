#include "tests/support/live_process_groups.hpp"

#include <signal.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "runner/stop_handlers.hpp"

namespace support {
namespace {

// A fixed table of slots instead of a locked container: the handler may run on
// a thread that was stopped in the middle of an update, and must neither wait
// for a lock nor allocate. Every scenario holds the environment lock around
// its tool run, so a handful of slots is plenty.
constexpr std::size_t kSlots = 64;
// A slot holds 0 when free, kStarting while its tool is being started, else
// the group id.
constexpr pid_t kStarting = -1;
std::array<std::atomic<pid_t>, kSlots> live_groups{};
// Set by the handler before it looks at the slots; a start that ends after
// that kills its own group.
std::atomic<bool> groups_killed{false};

// How long the handler waits for a start in progress: a start is a
// posix_spawn, done in far less time.
constexpr int kStartWaitSteps = 1000;
constexpr long kStartWaitStepNanoseconds = 1'000'000;

void install_stop_handler() {
  static const bool installed = (runner::add_stop_handler(kill_live_groups), true);
  (void)installed;
}

}  // namespace

LiveGroupSlot::LiveGroupSlot() {
  install_stop_handler();
  for (std::size_t i = 0; i < kSlots; ++i) {
    pid_t empty = 0;
    if (live_groups[i].compare_exchange_strong(empty, kStarting)) {
      index_ = i;
      return;
    }
  }
  throw std::system_error(EAGAIN, std::generic_category(),
                          "failed to record the tool's process group");
}

void LiveGroupSlot::started(pid_t pgid) noexcept {
  live_groups[index_].store(pgid);
  // Either the handler sees the group id, or this sees the handler's mark.
  if (groups_killed.load()) ::kill(-pgid, SIGKILL);
}

void LiveGroupSlot::forget() noexcept {
  if (!held_) return;
  held_ = false;
  live_groups[index_].store(0);
}

void kill_live_groups() noexcept {
  groups_killed.store(true);
  for (const std::atomic<pid_t>& slot : live_groups) {
    pid_t pgid = slot.load();
    for (int step = 0; pgid == kStarting && step < kStartWaitSteps; ++step) {
      const timespec pause{0, kStartWaitStepNanoseconds};
      ::nanosleep(&pause, nullptr);
      pgid = slot.load();
    }
    if (pgid > 0) ::kill(-pgid, SIGKILL);
  }
}

}  // namespace support
