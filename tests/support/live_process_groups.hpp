// The process groups of tool runs that have started and are not reaped yet,
// so that a run which stops early can end them all.
#pragma once

#include <sys/types.h>

namespace support {

// Records the group `pgid` as live. The first call registers a stop handler
// with the runner that sends SIGKILL to every live group. Throws
// std::system_error when the record is full.
void add_live_group(pid_t pgid);

// Forgets `pgid`; call it before the group's leader is reaped, so that the
// handler never signals a group id the system may have handed out again.
void remove_live_group(pid_t pgid) noexcept;

// Sends SIGKILL to every live group. Lock-free and async-signal-safe.
void kill_live_groups() noexcept;

}  // namespace support
