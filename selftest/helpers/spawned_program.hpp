// A built program started in the background, for end-to-end tests that act
// on it while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selftest {

// Starts `program` with `arguments` and exactly the environment `env`;
// standard input from /dev/null, standard output and standard error onto the
// given descriptors. It starts as process::spawn_process starts a program:
// no blocked signal, the usual ones at their default actions.
pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& env, int stdout_fd, int stderr_fd);

// Waits at most `limit` for `pid` to end and returns its wait status. A
// program still running then is killed and reaped, and nothing is returned.
std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds limit);

}  // namespace selftest
