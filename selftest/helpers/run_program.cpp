/*
 * Turns the tests' maps and argument lists into the argv and environment of a child, and returns
 * what process::run reports for it.
 */
#include "selftest/helpers/run_program.hpp"

#include <cstdlib>

#include "process/run.hpp"

namespace selftest {

std::map<std::string, std::string> clean_environment() {
  std::map<std::string, std::string> env;
  for (const char* name : {"PATH", "TMPDIR", "LANG"}) {
    // An unset variable stays out of the map, while one set to an empty string is kept.
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  return env;
}

std::vector<std::string> environment_entries(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  entries.reserve(env.size());
  // The map yields its names in sorted order: B=2 and A=1 become "A=1", "B=2".
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

process::Result run_program(const std::string& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& env, const std::string& input,
                            const std::optional<std::string>& argv0) {
  // argv0 changes only what the child sees as argv[0]; the program started stays `program`.
  std::vector<std::string> argv{argv0.value_or(program)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return process::run({.program = program,
                       .argv = std::move(argv),
                       .environment = environment_entries(env),
                       .input = input});
}

}  // namespace selftest
