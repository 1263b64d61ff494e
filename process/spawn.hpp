// Starting a program with posix_spawn, every setup step checked, and the
// wait for its end.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>

#include "process/launch.hpp"
#include "process/result.hpp"

namespace process {

// The child's standard streams; -1 leaves that one on /dev/null.
struct StandardStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts `launch` with no blocked signals and SIGPIPE, SIGCHLD, SIGINT,
// SIGTERM and SIGHUP at their default actions: a mask and ignored
// dispositions of the caller would survive exec. With `own_session` the
// child leads a new session, and so a new group, both with its pid as their
// id, and has no controlling terminal: job control can neither stop it nor
// hand it the caller's terminal. Returns the child's pid; throws
// std::system_error naming the program when it cannot be started.
pid_t spawn_process(const Launch& launch, const StandardStreams& streams, bool own_session = false);

// Waits for the child `pid` to end and returns its wait status, filling
// `usage` with what it used when given; throws std::system_error naming
// `program`.
int wait_for_exit(pid_t pid, const std::string& program, rusage* usage = nullptr);

// How a program with the wait status `wait_status` ended.
ExitStatus exit_status(int wait_status);

}  // namespace process
