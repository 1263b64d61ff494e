// The pump: runs a program with all three standard streams piped, feeds it
// its input and collects both outputs in full.
#pragma once

#include "process/launch.hpp"
#include "process/result.hpp"

namespace process {

// Runs `launch` to its end, in a session of its own without a controlling
// terminal. Three threads write the input and drain both outputs at the same
// time, so no pipe can fill up and block the child or us. A write failure
// (the child stopped reading) ends the input, without SIGPIPE; a read
// failure yields empty bytes for that stream.
//
// At the time limit the child and its group get SIGTERM, and SIGKILL a second
// later; the child itself is signalled through a pidfd, so that leaving its
// group does not save it. A child found stopped while it is waited for gets
// SIGKILL at once. Once the child has ended, whatever is left in its group
// gets SIGKILL, and the readers keep reading for at most one more second: a
// process that left the group may hold the pipes for ever.
//
// Throws std::system_error when the child cannot be started, watched or
// waited for, or a thread cannot be started; the child and its group are then
// killed and the child reaped and every started thread joined before the
// exception leaves.
Result run(const Launch& launch);

}  // namespace process
