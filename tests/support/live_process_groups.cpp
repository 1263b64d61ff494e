#include "tests/support/live_process_groups.hpp"

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "runner/stop_handlers.hpp"

namespace support {
namespace {

// A fixed table of slots instead of a locked container: the handler may run on
// a thread that was stopped in the middle of an update, or in a signal
// context, and must neither wait nor allocate. Every scenario holds the
// environment lock around its tool run, so a handful of slots is plenty.
constexpr std::size_t kSlots = 64;
std::array<std::atomic<pid_t>, kSlots> live_groups{};

void install_stop_handler() {
  static const bool installed = (runner::add_stop_handler(kill_live_groups), true);
  (void)installed;
}

}  // namespace

void add_live_group(pid_t pgid) {
  install_stop_handler();
  for (std::atomic<pid_t>& slot : live_groups) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pgid)) return;
  }
  throw std::system_error(EAGAIN, std::generic_category(),
                          "failed to record the tool's process group");
}

void remove_live_group(pid_t pgid) noexcept {
  for (std::atomic<pid_t>& slot : live_groups) {
    pid_t expected = pgid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

void kill_live_groups() noexcept {
  for (const std::atomic<pid_t>& slot : live_groups) {
    if (const pid_t pgid = slot.load(); pgid > 0) ::kill(-pgid, SIGKILL);
  }
}

}  // namespace support
