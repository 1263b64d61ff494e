// Runs a built program as a child process with a chosen environment and
// collects its standard output, standard error and exit status. For the
// end-to-end tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process/result.hpp"

namespace selftest {

// A scrubbed environment: PATH and the temporary directory only, no TERM and
// no QOR_* variable of the calling process.
std::map<std::string, std::string> clean_environment();

// `env` as "NAME=value" entries.
std::vector<std::string> environment_entries(const std::map<std::string, std::string>& env);

// Runs `program` with `arguments` (argv[0] is `program` unless `argv0` is
// given), the environment `env` and `input` on standard input.
process::Result run_program(const std::string& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& env,
                            const std::string& input = {},
                            const std::optional<std::string>& argv0 = std::nullopt);

}  // namespace selftest
