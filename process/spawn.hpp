// The one way the scenarios, the self-tests and the benchmarks start a
// program: posix_spawn with every setup step checked, the wait for its end,
// and a run that feeds and drains the child on the calling thread alone.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// What to start, borrowed from the caller so that a start copies no strings.
struct Command {
  const std::string& program;
  std::span<const std::string> argv;         // argv[0] included
  std::span<const std::string> environment;  // "NAME=value" entries, the child's whole environment
  bool search_path = false;                  // look a bare `program` up in PATH
};

// The child's standard streams; -1 leaves that one on /dev/null.
struct StandardStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts `command` with no blocked signals and SIGPIPE, SIGCHLD, SIGINT,
// SIGTERM and SIGHUP at their default actions: a mask and ignored
// dispositions of the caller would survive exec. With `own_session` the
// child leads a new session, and so a new group, both with its pid as their
// id, and has no controlling terminal: job control can neither stop it nor
// hand it the caller's terminal. Returns the child's pid; throws
// std::system_error naming the program when it cannot be started.
pid_t spawn_process(const Command& command, const StandardStreams& streams,
                    bool own_session = false);

// Waits for the child `pid` to end and returns its wait status, filling
// `usage` with what it used when given; throws std::system_error naming
// `program`.
int wait_for_exit(pid_t pid, const std::string& program, rusage* usage = nullptr);

// Which output a chunk came from.
enum class OutputStream { out, err };
using ChunkHandler = std::function<void(OutputStream, std::string_view)>;

// Starts `command` with its three standard streams on pipes and, on the
// calling thread alone, writes `input` (then closes the pipe) and reads both
// outputs with poll until both end, handing every chunk to `take`; then waits
// for the child and returns its wait status. A child that stops reading ends
// the input early; the caller must ignore SIGPIPE so that this shows as a
// failed write. Throws std::system_error as spawn_process and wait_for_exit.
int run_draining(const Command& command, std::string_view input, const ChunkHandler& take,
                 rusage* usage = nullptr);

struct CollectedRun {
  std::string out;
  std::string err;
  int wait_status = 0;
};

// run_draining keeping both outputs whole.
CollectedRun run_collecting(const Command& command, std::string_view input);

// The process environment as "NAME=value" entries, in the order it holds them.
std::vector<std::string> current_environment();

// The full path of the running program, when the system can tell.
std::optional<std::filesystem::path> running_program_path();

}  // namespace support
