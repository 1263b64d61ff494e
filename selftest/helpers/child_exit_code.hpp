// Runs a piece of a test in a forked child, for what must not touch the test
// process itself: namespaces entered, the stop handlers run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace selftest {

// The exit status of a child that ran `body` and exited with its result;
// -1 when the child could not be started or ended by a signal.
inline int child_exit_code(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace selftest
