/*
 * Sends one signal by two routes, the negated pid naming the group; failures are ignored.
 */
#include "process/group_signal.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace process {

void signal_child_and_group(pid_t pid, int pidfd, int signal) noexcept {
  ::kill(-pid, signal);
  ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

}  // namespace process
