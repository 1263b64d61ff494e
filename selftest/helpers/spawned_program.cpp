/*
 * Starts a program without waiting for it; wait_for_end later collects it by pid, once, because
 * that call also reaps it.
 */
#include "selftest/helpers/spawned_program.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "process/spawn.hpp"
#include "selftest/helpers/run_program.hpp"

namespace selftest {

pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& env, int stdout_fd, int stderr_fd) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::vector<std::string> environment = environment_entries(env);
  return process::spawn_process({.program = program, .argv = argv, .environment = environment},
                                {.in = -1, .out = stdout_fd, .err = stderr_fd});
}

std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // Looking before checking the deadline reports a child that has already ended even with a zero
    // limit. With 25 ms the looks come at about 0, 10, 20 and 30 ms, and the last one leads to the
    // kill.
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    // A failed look: the blocking wait reports it.
    if (ended < 0) return process::wait_for_exit(pid, "the started program");
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // SIGKILL alone would leave a zombie. The status is dropped, so a child ending just before
      // the kill still counts as late.
      process::wait_for_exit(pid, "the started program");
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace selftest
