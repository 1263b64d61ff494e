// The floor of a program that runs a tool and keeps its output: it starts the
// tool given as its arguments on the same pump as ToolCommand (three pipes,
// input closed at once), reads both outputs into a buffer it throws away, and
// exits with the tool's exit code.

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "process/environment.hpp"
#include "process/run.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    std::string program = arguments.front();
    const process::Result result = process::run({.program = std::move(program),
                                                 .argv = std::move(arguments),
                                                 .environment = process::current_environment(),
                                                 .keep_output = false});
    return result.status.code ? static_cast<int>(*result.status.code) : 2;
  } catch (const std::system_error&) {
    return 2;
  }
}
