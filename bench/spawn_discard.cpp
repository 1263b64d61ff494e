// The floor of a program that runs a tool and keeps its output: it starts the
// tool given as its arguments with the same three pipes as ToolCommand (input
// closed at once), reads both outputs on this one thread into a buffer it
// throws away, and exits with the tool's exit code.

#include <sys/wait.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/subprocess.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::vector<std::string> environment = support::current_environment();
  try {
    const int status = support::run_draining(
        {.program = arguments.front(), .argv = arguments, .environment = environment}, {},
        [](support::OutputStream, std::string_view) {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
  } catch (const std::system_error&) {
    return 2;
  }
}
