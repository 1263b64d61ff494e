#include "bench/spawn.hpp"

#include <sys/wait.h>

#include "tests/support/subprocess.hpp"

namespace bench {
namespace {

support::Command borrowed(const Command& command) {
  return {
      .program = command.argv.front(), .argv = command.argv, .environment = command.environment};
}

}  // namespace

ExitCode exit_code(int wait_status) {
  return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
}

PipedResult run_piped(const Command& command) {
  support::CollectedRun run = support::run_collecting(borrowed(command), command.input);
  return {exit_code(run.wait_status), std::move(run.out), std::move(run.err)};
}

ExitCode run_quiet(const Command& command, rusage* usage) {
  const pid_t pid = support::spawn_process(borrowed(command), {});
  return exit_code(support::wait_for_exit(pid, command.argv.front(), usage));
}

}  // namespace bench
