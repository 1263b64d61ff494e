// The process groups of tool runs that are starting or have started and are
// not reaped yet, so that a run which stops early can end them all.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace support {

// A tool run's place in the record, taken before the tool starts: a stop at
// any moment of the start reaches the tool.
class LiveGroupSlot {
 public:
  // Takes a free place, marked as starting. The first slot registers a stop
  // handler with the runner that sends SIGKILL to every live group. Throws
  // std::system_error when the record is full.
  LiveGroupSlot();
  // Frees the place (see forget).
  ~LiveGroupSlot() { forget(); }
  LiveGroupSlot(const LiveGroupSlot&) = delete;
  LiveGroupSlot& operator=(const LiveGroupSlot&) = delete;

  // The group `pgid` exists now. When the stop handler has already run, the
  // group gets SIGKILL at once.
  void started(pid_t pgid) noexcept;
  // Frees the place; call it before the group's leader is reaped, so that the
  // handler never signals a group id the system may have handed out again.
  void forget() noexcept;

 private:
  std::size_t index_;
  bool held_ = true;
};

// Sends SIGKILL to every live group; waits a moment for a slot that is still
// starting. Allocates nothing and takes no lock.
void kill_live_groups() noexcept;

}  // namespace support
