// Runs a built program as a child process with a chosen environment and
// collects its standard output, standard error and exit status. For the
// end-to-end tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selftest {

struct ProgramResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, else 0
};

// A scrubbed environment: PATH and the temporary directory only, no TERM and
// no QOR_* variable of the calling process.
std::map<std::string, std::string> clean_environment();

// `env` as "NAME=value" entries.
std::vector<std::string> environment_entries(const std::map<std::string, std::string>& env);

// The exit code or the signal of a wait status; no output.
ProgramResult program_result(int wait_status);

// Runs `program` with `arguments` (argv[0] is `program` unless `argv0` is
// given), the environment `env` and `input` on standard input.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& env,
                          const std::string& input = {},
                          const std::optional<std::string>& argv0 = std::nullopt);

}  // namespace selftest
