// The launcher every test, scenario and benchmark starts programs with.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "process/environment.hpp"
#include "process/run.hpp"
#include "process/spawn.hpp"
#include "runner/base/file.hpp"

namespace {

// Starts small programs, mostly shell scripts, and checks their streams, signals, sessions, path
// lookup and clean-up. Shell builds the launch description; process::run then does a whole run in
// one call, while process::spawn_process returns a pid that the test must reap with wait_for_exit.
// The last test expects this process to have no children at all, so a child left unreaped by an
// earlier test in the same process would make it fail.
const std::string kShell = "/bin/sh";

// `sh -c script` with the test's own environment.
class Shell {
 public:
  explicit Shell(std::string script)
      : argv_{kShell, "-c", std::move(script)}, environment_(process::current_environment()) {}
  process::Launch command(std::string_view input = {}) const {
    return {
        .program = kShell, .argv = argv_, .environment = environment_, .input = std::string(input)};
  }

 private:
  std::vector<std::string> argv_;
  std::vector<std::string> environment_;
};

// Restores a signal's action and its place in the mask at the end of a test.
class SignalState {
 public:
  // Null new values make both calls read without changing anything. The whole mask is saved, not
  // just this signal's bit, so create every SignalState before altering the mask.
  explicit SignalState(int signal) : signal_(signal) {
    ::sigaction(signal, nullptr, &action_);
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
  }
  ~SignalState() {
    ::sigaction(signal_, &action_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  }

 private:
  int signal_;
  struct sigaction action_ {};
  sigset_t mask_{};
};

TEST(Subprocess, FeedsTheInputAndCollectsBothOutputsWhole) {
  // More than any pipe holds, in both directions at once: a run that wrote
  // all the input before reading would block for ever.
  std::string input(4 * 1024 * 1024 + 3, '\0');
  // The pattern repeats every 253 bytes, which does not divide a power-of-two buffer size, so a
  // lost or misplaced block shows up as a mismatch.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 % 253);
  const Shell shell("cat; echo done >&2; exit 3");
  const process::Result run = process::run(shell.command(input));
  EXPECT_TRUE(run.out == input) << run.out.size() << " of " << input.size() << " bytes";
  EXPECT_EQ(run.err, "done\n");
  EXPECT_EQ(run.status, process::ExitStatus::exited(3));
}

// SIGPIPE keeps its default action here: the run must not end this process.
TEST(Subprocess, AChildThatNeverReadsItsInputEndsTheInputEarly) {
  // The shell closes its standard input, leaving the pipe without a reader while a mebibyte, more
  // than a pipe normally holds, is still to be written. The run must take that as the end of the
  // input, not as a failure.
  const Shell shell("exec 0<&-; echo out");
  const std::string input(1024 * 1024, 'x');
  const process::Result run = process::run(shell.command(input));
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.status, process::ExitStatus::exited(0));
}

TEST(Subprocess, AProgramThatCannotStartIsNamed) {
  const std::string missing = "/nonexistent/program";
  const std::vector<std::string> argv{missing};
  try {
    process::spawn_process({.program = missing, .argv = argv, .environment = {}}, {});
    FAIL() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    // A result of 0 from rfind with position 0 means the message starts with this text; more may
    // follow it.
    EXPECT_EQ(std::string(error.what()).rfind(R"(failed to start "/nonexistent/program")", 0), 0u)
        << error.what();
  }
}

TEST(Subprocess, StreamsNotGivenAreTheNullDevice) {
  runner::Pipe output = runner::make_pipe();
  const Shell shell("cat; echo end; echo lost >&2");
  const pid_t pid = process::spawn_process(shell.command(), {.out = output.write_end.get()});
  // While this process holds a write end, read_all would never see the end of the output.
  output.write_end.reset();
  // With the null device as input, cat ends at once, and the line sent to standard error must not
  // turn up here.
  EXPECT_EQ(runner::read_all(output.read_end.get(), "read the output"), "end\n");
  EXPECT_EQ(process::wait_for_exit(pid, kShell), 0);
}

// Ignored signals and the signal mask pass through exec, so a launcher that did not reset them
// would hand both on. The test ignores SIGTERM, blocks SIGINT and has a shell send itself each
// one; if either were inherited, the shell would go on and print "survived".
TEST(Subprocess, TheChildStartsWithDefaultActionsAndNoBlockedSignals) {
  const SignalState term(SIGTERM);
  const SignalState interrupt(SIGINT);
  ::signal(SIGTERM, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  for (const char* signal : {"TERM", "INT"}) {
    const Shell shell(std::string("kill -") + signal + " $$; echo survived");
    const process::Result run = process::run(shell.command());
    EXPECT_EQ(run.out, "") << signal;
    EXPECT_FALSE(run.status.code) << signal;
  }
}

TEST(Subprocess, AChildLeadsItsOwnSessionAndGroupOnlyWhenAsked) {
  const Shell shell("exec sleep 5");
  for (const bool own_session : {false, true}) {
    const pid_t pid = process::spawn_process(shell.command(), {}, own_session);
    // A session leader's pid equals both its group id and its session id. The ids are read as soon
    // as spawn_process returns, so the new session must be in place by then.
    EXPECT_EQ(::getpgid(pid) == pid, own_session);
    EXPECT_EQ(::getsid(pid) == pid, own_session);
    ::kill(pid, SIGKILL);
    process::wait_for_exit(pid, kShell);
  }
}

TEST(Subprocess, ABarePathIsLookedUpOnlyWhenAsked) {
  const std::string program = "sh";
  const std::vector<std::string> argv{program, "-c", "exit 4"};
  const process::Launch command{.program = program,
                                .argv = argv,
                                .environment = process::current_environment(),
                                .search_path = true};
  EXPECT_EQ(process::run(command).status, process::ExitStatus::exited(4));
  process::Launch not_searched = command;
  // Without the search, "sh" is a path relative to the working directory, where no such file is
  // expected.
  not_searched.search_path = false;
  EXPECT_THROW(process::run(not_searched), std::system_error);
}

// Refuses every child it is told of.
class RefusingWatch final : public process::ChildWatch {
 public:
  // Throws while the child is already running, which leaves process::run to end and reap it before
  // the exception gets out.
  void started(pid_t, int) override { throw std::runtime_error("enough"); }
  void reaping() noexcept override {}
};

TEST(Subprocess, AnExceptionFromTheWatchLeavesNoChildBehind) {
  RefusingWatch watch;
  process::Launch launch = Shell("echo first; exec sleep 30").command();
  launch.watch = &watch;
  EXPECT_THROW(process::run(launch), std::runtime_error);
  // Killed and reaped: this process has no child left to wait for.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  // A child still running would make waitpid return 0, and an unreaped one its pid; ECHILD
  // confirms that -1 means no child exists.
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
