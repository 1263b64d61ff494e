/*
 * Builds launches and runs them to their end, blocking until the child exits.
 */
#include "bench/spawn.hpp"

#include <utility>

#include "process/spawn.hpp"

namespace bench {

process::Launch launch(std::vector<std::string> argv, std::vector<std::string> environment) {
  // Copied because argv is moved whole below, first entry included; argv must not be empty.
  std::string program = argv.front();
  return {.program = std::move(program),
          .argv = std::move(argv),
          .environment = std::move(environment)};
}

process::ExitStatus run_quiet(const process::Launch& launch, rusage* usage) {
  const pid_t pid = process::spawn_process(launch, {});
  return process::exit_status(process::wait_for_exit(pid, launch.program, usage));
}

}  // namespace bench
