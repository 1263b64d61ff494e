// Colour in the report end to end: the sample program run with standard
// output a file, a pipe, or a pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>

#include <cstdlib>

#include "process/environment.hpp"
#include "process/run.hpp"
#include "process/spawn.hpp"
#include "runner/base/file.hpp"
#include "selftest/helpers/run_program.hpp"

namespace {

using Env = std::map<std::string, std::string>;

// What `tput` prints for `capability`, a name and its parameters, on xterm-256color.
std::string tput(std::vector<std::string> capability) {
  // The command goes in front of the capability, so {"setaf", "2"} runs as tput -T xterm-256color
  // setaf 2. The -T option makes the result independent of the TERM this test itself runs under.
  capability.insert(capability.begin(), {"tput", "-T", "xterm-256color"});
  return process::run({.program = "tput",
                       .argv = std::move(capability),
                       .environment = process::current_environment(),
                       .search_path = true})
      .out;
}

// Entries of extra replace those of the clean environment that have the same name.
Env environment_with(const Env& extra) {
  Env env = selftest::clean_environment();
  for (const auto& [k, v] : extra) env[k] = v;
  return env;
}

// Runs the sample with a pseudo-terminal as its standard streams.
std::string run_on_terminal(std::vector<std::string> args, const Env& extra) {
  const std::string program = RUNNER_SAMPLE_EXE;
  args.insert(args.begin(), program);
  const std::vector<std::string> environment =
      selftest::environment_entries(environment_with(extra));
  int master_fd = -1;
  int terminal_fd = -1;
  EXPECT_EQ(::openpty(&master_fd, &terminal_fd, nullptr, nullptr, nullptr), 0);
  const runner::UniqueFd master(master_fd);
  // Not const like the master, because it has to be closed before the reading starts.
  runner::UniqueFd terminal(terminal_fd);
  // Only the child's standard streams may hold the terminal.
  for (const int fd : {master_fd, terminal_fd}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  const pid_t pid =
      process::spawn_process({.program = program, .argv = args, .environment = environment},
                             {.in = terminal.get(), .out = terminal.get(), .err = terminal.get()});
  // The parent's copy must go first: while any descriptor of the terminal side is open, the read
  // loop below would wait for more output after the child has ended.
  terminal.reset();
  std::string out;
  char buffer[4096];
  // Ends with EIO once the child has closed the terminal.
  for (ssize_t n; (n = runner::read_some(master.get(), buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  // Waits only after the output is drained. A child that fills the terminal's buffer blocks until
  // someone reads, so waiting first could hang both sides. The exit status is dropped; callers
  // judge the run by its text.
  process::wait_for_exit(pid, program);
  return out;
}

const Env kXterm{{"TERM", "xterm-256color"}};

TEST(ColorEndToEnd, AlwaysWrapsOkInTheTerminalsOwnSequences) {
  const std::string green = tput({"setaf", "2"});
  const std::string reset = tput({"sgr0"});
  // With empty sequences the searches below would match plain, uncoloured text.
  ASSERT_FALSE(green.empty());
  ASSERT_FALSE(reset.empty());
  const auto r =
      selftest::run_program(RUNNER_SAMPLE_EXE, {"--exact", "layout_a_passes", "--color", "always"},
                            environment_with(kXterm));
  EXPECT_NE(r.out.find("test layout_a_passes ... " + green + "ok" + reset + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("test result: " + green + "ok" + reset + ". 1 passed"), std::string::npos);
}

TEST(ColorEndToEnd, NeverAndRedirectedAutoWriteNoEscapeByte) {
  for (const auto& args : {std::vector<std::string>{"layout_", "--color", "never"},
                           std::vector<std::string>{"layout_"}}) {
    const auto r = selftest::run_program(RUNNER_SAMPLE_EXE, args, environment_with(kXterm));
    // A run that printed nothing would also hold no escape byte, so the result line has to be
    // there first.
    ASSERT_NE(r.out.find("test result: FAILED"), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args.back();
  }
}

// Even with the colour asked for, no TERM is added here, so the run has no terminal type from
// which to take sequences.
TEST(ColorEndToEnd, AlwaysWithoutATerminalDescriptionWritesNoEscapeByte) {
  const auto r = selftest::run_program(RUNNER_SAMPLE_EXE, {"layout_", "--color", "always"},
                                       environment_with({}));
  ASSERT_NE(r.out.find("test result: FAILED"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(ColorEndToEnd, AutoColoursATerminalUnlessCaptureIsOff) {
  const std::string green = tput({"setaf", "2"});
  const std::string on_terminal = run_on_terminal({"--exact", "layout_a_passes"}, kXterm);
  // The search stops at the word itself: a terminal by default turns a line feed into carriage
  // return and line feed, so text with a plain line end would not be found.
  EXPECT_NE(on_terminal.find(green + "ok"), std::string::npos) << on_terminal;

  const std::string uncaptured =
      run_on_terminal({"--exact", "layout_a_passes", "--no-capture"}, kXterm);
  ASSERT_NE(uncaptured.find("test result: ok"), std::string::npos) << uncaptured;
  EXPECT_EQ(uncaptured.find('\x1b'), std::string::npos) << uncaptured;
}

struct NoColorCase {
  const char* label;
  std::string no_color;
  // Added after the fixed arguments; empty leaves the program to its default.
  std::vector<std::string> color_option;
  bool coloured;
};

// NO_COLOR, when not empty, turns the terminal's colour off, whatever its
// bytes; the command line can still ask for it.
TEST(ColorEndToEnd, NonEmptyNoColorTurnsAutoOffOnATerminal) {
  const std::string green = tput({"setaf", "2"});
  const std::vector<NoColorCase> cases{
      {"auto", "1", {}, false},
      {"explicit auto", "1", {"--color", "auto"}, false},
      {"always", "1", {"--color", "always"}, true},
      {"empty, auto", "", {}, true},
      {"bytes that are not UTF-8, auto", "\xff", {}, false},
      {"bytes that are not UTF-8, always", "\xff\xfe", {"--color", "always"}, true},
  };
  for (const NoColorCase& c : cases) {
    std::vector<std::string> args{"--exact", "layout_a_passes"};
    args.insert(args.end(), c.color_option.begin(), c.color_option.end());
    Env env = kXterm;
    // Set in every case, so "empty, auto" tests a variable that is present with no value, not one
    // that is absent.
    env["NO_COLOR"] = c.no_color;
    const std::string out = run_on_terminal(args, env);
    ASSERT_NE(out.find("test result: "), std::string::npos) << c.label << out;
    if (c.coloured) {
      // Only the coloured start is looked for, while the other branch rules out an escape byte
      // anywhere in the output.
      EXPECT_NE(out.find(green + "ok"), std::string::npos) << c.label << out;
    } else {
      EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.label << out;
    }
  }
}

}  // namespace
