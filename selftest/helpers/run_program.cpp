#include "selftest/helpers/run_program.hpp"

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

#include "tests/support/subprocess.hpp"

namespace selftest {

std::map<std::string, std::string> clean_environment() {
  std::map<std::string, std::string> env;
  for (const char* name : {"PATH", "TMPDIR", "LANG"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  return env;
}

std::vector<std::string> environment_entries(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  entries.reserve(env.size());
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

ProgramResult program_result(int wait_status) {
  ProgramResult result;
  if (WIFEXITED(wait_status)) result.exit_code = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& env, const std::string& input,
                          const std::optional<std::string>& argv0) {
  // A child that exits without reading its input must not end the test
  // program: writing to its closed pipe then fails with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argv{argv0.value_or(program)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::vector<std::string> environment = environment_entries(env);
  support::CollectedRun run = support::run_collecting(
      {.program = program, .argv = argv, .environment = environment}, input);
  ProgramResult result = program_result(run.wait_status);
  result.out = std::move(run.out);
  result.err = std::move(run.err);
  return result;
}

}  // namespace selftest
