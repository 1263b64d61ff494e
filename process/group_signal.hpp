// Signals a child that leads its own process group.
#pragma once

#include <sys/types.h>

namespace process {

// Sends `signal` to the group led by the child `pid` and, through `pidfd`, to
// the child itself: a child that left its group is reached all the same.
// Async-signal-safe.
void signal_child_and_group(pid_t pid, int pidfd, int signal) noexcept;

}  // namespace process
