#include "tests/support/live/live_process_groups.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "process/group_signal.hpp"
#include "tests/support/live/stop_cleanup.hpp"

namespace support {
namespace {

// A fixed table of slots instead of a locked container: the handler may run on
// a thread that was stopped in the middle of an update, and must neither wait
// for a lock nor allocate. Every scenario holds the environment lock around
// its tool run, so a handful of slots is plenty.
constexpr std::size_t kSlots = 64;
// A slot holds 0 when free, kStarting while its tool is being started, else
// the tool's pidfd in the high half and its pid in the low half: one atomic
// word, so that the handler never sees one without the other.
constexpr std::uint64_t kStarting = ~std::uint64_t{0};
std::array<std::atomic<std::uint64_t>, kSlots> live_tools{};
// Set by the handler before it looks at the slots; a start that ends after
// that kills its own tool, and no slot is handed out any more.
std::atomic<bool> tools_killed{false};

// How long the handler waits for a start in progress: a start is a
// posix_spawn, done in far less time.
constexpr int kStartWaitSteps = 1000;
constexpr long kStartWaitStepNanoseconds = 1'000'000;

std::uint64_t pack(pid_t pid, int pidfd) {
  return (std::uint64_t{static_cast<std::uint32_t>(pidfd)} << 32) | static_cast<std::uint32_t>(pid);
}

void kill_packed(std::uint64_t tool) {
  process::signal_child_and_group(static_cast<pid_t>(tool & 0xFFFF'FFFFu),
                                  static_cast<int>(tool >> 32), SIGKILL);
}

// In place before main, so before any test can start a tool: a stop at the
// first moment of a run finds it.
[[maybe_unused]] const bool stop_cleanup_registered = (register_stop_cleanup(), true);

}  // namespace

LiveGroupSlot::LiveGroupSlot() {
  for (std::size_t i = 0; i < kSlots; ++i) {
    std::uint64_t empty = 0;
    if (!live_tools[i].compare_exchange_strong(empty, kStarting)) continue;
    // Either the handler sees this slot starting, or this sees its mark.
    if (tools_killed.load()) {
      live_tools[i].store(0);
      throw std::system_error(ECANCELED, std::generic_category(),
                              "the run is stopping: no tool starts any more");
    }
    index_ = i;
    return;
  }
  throw std::system_error(EAGAIN, std::generic_category(),
                          "failed to record the tool's process group");
}

void LiveGroupSlot::started(pid_t pid, int pidfd) noexcept {
  live_tools[index_].store(pack(pid, pidfd));
  // Either the handler sees the tool, or this sees the handler's mark.
  if (tools_killed.load()) process::signal_child_and_group(pid, pidfd, SIGKILL);
}

void LiveGroupSlot::forget() noexcept {
  if (!held_) return;
  held_ = false;
  live_tools[index_].store(0);
}

void kill_live_groups() noexcept {
  tools_killed.store(true);
  for (const std::atomic<std::uint64_t>& slot : live_tools) {
    std::uint64_t tool = slot.load();
    for (int step = 0; tool == kStarting && step < kStartWaitSteps; ++step) {
      const timespec pause{0, kStartWaitStepNanoseconds};
      ::nanosleep(&pause, nullptr);
      tool = slot.load();
    }
    if (tool != 0 && tool != kStarting) kill_packed(tool);
  }
}

}  // namespace support
