// The tool runs that are starting or have started and are not reaped yet,
// so that a run which stops early can end them all.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace support {

// A tool run's place in the record, taken before the tool starts: a stop at
// any moment of the start reaches the tool.
class LiveGroupSlot {
 public:
  // Takes a free place, marked as starting. Throws std::system_error with
  // ECANCELED once the stop handler has run (the process is ending, no tool
  // may start any more), and with EAGAIN when the record is full.
  LiveGroupSlot();
  // Frees the place (see forget).
  ~LiveGroupSlot() { forget(); }
  LiveGroupSlot(const LiveGroupSlot&) = delete;
  LiveGroupSlot& operator=(const LiveGroupSlot&) = delete;

  // The tool `pid` runs now, leading the group of the same id, and `pidfd`
  // refers to it. When the stop handler has already run, it gets SIGKILL at
  // once.
  void started(pid_t pid, int pidfd) noexcept;
  // Frees the place; call it before the tool is reaped and before `pidfd` is
  // closed, so that the handler never signals an id the system may have
  // handed out again.
  void forget() noexcept;

 private:
  std::size_t index_;
  bool held_ = true;
};

// Sends SIGKILL to every live tool and its group; waits a moment for a slot
// that is still starting. Allocates nothing and takes no lock. Part of the
// stop clean-up (stop_cleanup.hpp), in place before any test can start.
void kill_live_groups() noexcept;

}  // namespace support
