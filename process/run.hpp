// Starts a program with all three standard streams piped, feeds it its input
// and collects both outputs in full. The operating-system edge of ToolCommand.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/subprocess.hpp"
#include "tests/support/tool_output.hpp"

namespace support {

struct ChildLaunch {
  std::string program;
  bool search_path = false;              // look a bare `program` up in PATH
  std::vector<std::string> argv;         // argv[0] included
  std::vector<std::string> environment;  // "NAME=value" entries, the child's whole environment
  std::string_view input;                // written to standard input, then closed
  std::optional<std::chrono::seconds> time_limit;  // none: wait as long as it takes
};

// How a run ended besides what ToolOutput holds.
struct ChildOutcome {
  ToolOutput output;
  bool stopped_at_time_limit = false;
  // The signal that stopped the child (SIGSTOP, say), after which it was
  // killed; none when it was never stopped.
  std::optional<int> stop_signal;
  // Set for a stream whose bytes stopped fitting in memory: how many bytes
  // were read of it in all. Its bytes in `output` are then empty.
  std::optional<std::size_t> stdout_bytes_not_shown;
  std::optional<std::size_t> stderr_bytes_not_shown;
};

// Runs `launch` to its end, in a session of its own without a controlling
// terminal. Three threads write the input and drain both outputs at the same
// time, so no pipe can fill up and block the child or us. A write failure
// (the child stopped reading) ends the input; a read failure yields empty
// bytes for that stream.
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
ChildOutcome run_child(const ChildLaunch& launch);

}  // namespace support
