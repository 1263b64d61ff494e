// How the bench runs programs, on the launcher the scenarios use: as lean as
// a caller can make it, so that what it costs counts as part of the floor.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace bench {

struct Command {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::vector<std::string> environment;  // the child's whole environment
  std::string input;                     // piped runs only: written to stdin, then closed
};

// The exit code, or 128 plus the signal number for a child killed by one.
using ExitCode = int;
ExitCode exit_code(int wait_status);

struct PipedResult {
  ExitCode status = -1;
  std::string out;
  std::string err;
};

// Starts `command` with all three standard streams on pipes and, on the
// calling thread alone, writes its input and drains both outputs with poll.
// SIGPIPE must be ignored: the child may end without reading its input.
PipedResult run_piped(const Command& command);

// Starts `command` with its standard streams on /dev/null and waits for it;
// fills `usage` with what it used when given (its peak resident memory, for
// one).
ExitCode run_quiet(const Command& command, rusage* usage = nullptr);

}  // namespace bench
