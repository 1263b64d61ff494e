// The built auto_pick_integration against tools that do not end, or leave
// processes behind: every run ends in time, and nothing the tool started is
// left when the program has ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "process/spawn.hpp"
#include "runner/base/file.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/helpers/sanitizer_build.hpp"
#include "selftest/helpers/spawned_program.hpp"
#include "selftest/helpers/tool_processes.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using Knobs = std::map<std::string, std::string>;
using support::ScratchHome;

const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<qor-live-auto-pick>x</qor-live-auto-pick>"}})";
const std::string kStartup = "emits_auto_pick_on_clean_startup";
const std::string kLeadIn = "failed to run mav plugin-session-start: ";

// A hang far beyond any bound below shows as a failed bound, not a stuck test.
constexpr auto kPatience = std::chrono::seconds(20);
const std::string kSetsid = "/usr/bin/setsid";

class ToolEnd : public testing::Test {
 protected:
  void SetUp() override { selftest::become_subreaper(); }

  // Runs the program with `arguments` against the fake tool with `knobs`,
  // through the command `launcher` when one is given; times the run.
  process::Result run(const Knobs& knobs, std::vector<std::string> arguments,
                      std::vector<std::string> launcher = {}) {
    const std::map<std::string, std::string> env = environment(knobs);
    std::string program = AUTO_PICK_INTEGRATION_EXE;
    if (!launcher.empty()) {
      arguments.insert(arguments.begin(), program);
      arguments.insert(arguments.begin(), launcher.begin() + 1, launcher.end());
      program = launcher.front();
    }
    const auto start = std::chrono::steady_clock::now();
    process::Result result = selftest::run_program(program, arguments, env);
    took_ = std::chrono::steady_clock::now() - start;
    return result;
  }

  std::map<std::string, std::string> environment(const Knobs& knobs) const {
    std::map<std::string, std::string> env = selftest::clean_environment();
    env["TMPDIR"] = temp_.path().string();
    env["QOR_BIN_EXE_mav"] = FAKE_MAV_EXE;
    env["FAKE_MAV_PIDS"] = pids_file().string();
    for (const auto& [name, value] : knobs) env[name] = value;
    return env;
  }

  // As run(), but a run still going after kPatience is killed and gives
  // nothing. With a `terminal`, the program runs in a session of its own
  // with that terminal as its controlling terminal and standard input.
  std::optional<process::Result> run_bounded(const Knobs& knobs, std::vector<std::string> arguments,
                                             int terminal = -1) {
    arguments.insert(arguments.begin(), AUTO_PICK_INTEGRATION_EXE);
    if (terminal >= 0) arguments.insert(arguments.begin(), {kSetsid, "--ctty", "--wait"});
    const std::vector<std::string> env = selftest::environment_entries(environment(knobs));
    const fs::path out = records_.path() / "out";
    const fs::path err = records_.path() / "err";
    const runner::UniqueFd out_fd(
        ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const runner::UniqueFd err_fd(
        ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const pid_t pid = process::spawn_process(
        {.program = arguments.front(), .argv = arguments, .environment = env},
        {.in = terminal, .out = out_fd.get(), .err = err_fd.get()});
    const std::optional<int> status = selftest::wait_for_end(pid, kPatience);
    if (!status) return std::nullopt;
    return process::Result{
        .status = process::exit_status(*status), .out = read_file(out), .err = read_file(err)};
  }

  static std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  fs::path pids_file() const { return records_.path() / "pids"; }

  // Nothing the tools started runs any more; the program reaped every tool
  // itself (a tool it left unreaped would have come here as an orphan); no
  // scratch home stayed behind. `children` are the recorded pids that are not
  // tools but their children.
  void expect_nothing_left(const std::vector<pid_t>& children = {}) {
    const std::vector<pid_t> pids = selftest::recorded_pids(pids_file());
    for (const pid_t pid : pids) {
      EXPECT_FALSE(selftest::still_running(pid, std::chrono::seconds(2))) << "pid " << pid;
    }
    const std::vector<pid_t> orphans = selftest::reap_orphans();
    for (const pid_t pid : pids) {
      if (std::count(children.begin(), children.end(), pid) != 0) continue;
      EXPECT_EQ(std::count(orphans.begin(), orphans.end(), pid), 0)
          << "tool " << pid << " unreaped";
    }
    EXPECT_TRUE(fs::is_empty(temp_.path())) << "a scratch home stayed behind";
  }

  std::chrono::duration<double> took_{};
  const ScratchHome temp_ = support::scratch_directory();
  const ScratchHome records_ = support::scratch_directory();
};

std::string stopped_message(const std::string& out, const std::string& err) {
  return kLeadIn +
         "it did not finish within 1 s and was stopped (QOR_TOOL_TIMEOUT sets the limit, 0 for "
         "none)\nstdout:\n" +
         out + "\nstderr:\n" + err + "\n";
}

struct HangCase {
  const char* label;
  std::string hang;  // FAKE_MAV_HANG
  std::vector<std::string> arguments;
  int scenarios;
};

void PrintTo(const HangCase& c, std::ostream* os) {
  *os << c.label;
}

class HangingTool : public ToolEnd, public testing::WithParamInterface<HangCase> {};

TEST_P(HangingTool, EveryScenarioIsStoppedAtTheLimitWithTheOutputSoFar) {
  const HangCase& c = GetParam();
  const process::Result result = run({{"QOR_TOOL_TIMEOUT", "1"},
                                      {"FAKE_MAV_HANG", c.hang},
                                      {"FAKE_MAV_CHILD", "background"},
                                      {"FAKE_MAV_STDOUT", "partial \xFF answer"},
                                      {"FAKE_MAV_STDERR", "partial warning\n"}},
                                     c.arguments);
  EXPECT_EQ(result.status.code, 101) << result.out << result.err;
  EXPECT_LT(took_, kPatience);
  const std::string message = stopped_message("partial \xEF\xBF\xBD answer", "partial warning\n");
  std::size_t found = 0;
  for (std::size_t at = 0; (at = result.out.find(message, at)) != std::string::npos; ++at) ++found;
  EXPECT_EQ(found, static_cast<std::size_t>(c.scenarios)) << result.out;
  // Every other pid is a child the tool left in its group.
  const std::vector<pid_t> pids = selftest::recorded_pids(pids_file());
  ASSERT_EQ(pids.size(), 2u * static_cast<std::size_t>(c.scenarios));
  std::vector<pid_t> children;
  for (std::size_t i = 1; i < pids.size(); i += 2) children.push_back(pids[i]);
  expect_nothing_left(children);
}

INSTANTIATE_TEST_SUITE_P(
    , HangingTool,
    testing::Values(HangCase{"Serial", "1", {"--test-threads", "1"}, 4},
                    HangCase{"Parallel", "1", {"--test-threads", "4"}, 4},
                    HangCase{"IgnoringSigterm", "ignore-term", {"--exact", kStartup}, 1}),
    [](const testing::TestParamInfo<HangCase>& info) { return std::string(info.param.label); });

TEST_F(ToolEnd, ChildLeftInTheGroupOnThePipesIsKilledAndTheScenarioPasses) {
  const process::Result result =
      run({{"FAKE_MAV_CHILD", "background"}, {"FAKE_MAV_ANSWER", kEnvelope + "\n"}},
          {"--exact", kStartup});
  EXPECT_EQ(result.status.code, 0) << result.out << result.err;
  // The child would hold the pipes for a minute.
  EXPECT_LT(took_, std::chrono::seconds(10));
  const std::vector<pid_t> pids = selftest::recorded_pids(pids_file());
  ASSERT_EQ(pids.size(), 2u);
  expect_nothing_left({pids[1]});
}

TEST_F(ToolEnd, ChildThatEscapedIntoASessionOfItsOwnDoesNotHoldTheRun) {
  const process::Result result =
      run({{"FAKE_MAV_CHILD", "escaped"}, {"FAKE_MAV_ANSWER", kEnvelope + "\n"}},
          {"--exact", kStartup});
  const std::vector<pid_t> pids = selftest::recorded_pids(pids_file());
  ASSERT_EQ(pids.size(), 2u);
  // Out of the group's reach: it is the test's to end.
  const pid_t escaped = pids[1];
  EXPECT_TRUE(selftest::still_running(escaped, std::chrono::milliseconds(0)));
  ::kill(escaped, SIGKILL);
  EXPECT_EQ(result.status.code, 0) << result.out << result.err;
  EXPECT_LT(took_, std::chrono::seconds(10));
  expect_nothing_left({escaped});
}

TEST_F(ToolEnd, ToolThatMovesIntoTheRunnersGroupIsStillStoppedAtTheLimit) {
  const std::optional<process::Result> result = run_bounded({{"QOR_TOOL_TIMEOUT", "1"},
                                                             {"FAKE_MAV_LEAVE_GROUP", "1"},
                                                             {"FAKE_MAV_HANG", "1"},
                                                             {"FAKE_MAV_STDOUT", "partial"},
                                                             {"FAKE_MAV_STDERR", "warning\n"}},
                                                            {"--exact", kStartup});
  ASSERT_TRUE(result.has_value()) << "the run did not end";
  EXPECT_EQ(result->status.code, 101) << result->out << result->err;
  EXPECT_NE(result->out.find(stopped_message("partial", "warning\n")), std::string::npos)
      << result->out;
  const std::vector<pid_t> pids = selftest::recorded_pids(pids_file());
  ASSERT_EQ(pids.size(), 1u);
  expect_nothing_left();
  // Out of the group's reach, a tool the run failed to end is the test's to end.
  ::kill(pids[0], SIGKILL);
}

TEST_F(ToolEnd, ToolThatStopsItselfFailsTheScenarioAtOnceNamingTheSignal) {
  // Without a time limit, only the stop ends the wait.
  const std::optional<process::Result> result = run_bounded({{"QOR_TOOL_TIMEOUT", "0"},
                                                             {"FAKE_MAV_STOP", "1"},
                                                             {"FAKE_MAV_STDOUT", "partial \xFF"},
                                                             {"FAKE_MAV_STDERR", "stopping\n"}},
                                                            {"--exact", kStartup});
  ASSERT_TRUE(result.has_value()) << "the run did not end";
  EXPECT_EQ(result->status.code, 101) << result->out << result->err;
  const std::string message = kLeadIn + "it was stopped by signal " + std::to_string(SIGSTOP) +
                              " (SIGSTOP) and killed\nstdout:\npartial \xEF\xBF\xBD\nstderr:\n" +
                              "stopping\n\n";
  EXPECT_NE(result->out.find(message), std::string::npos) << result->out;
  expect_nothing_left();
}

// A run from a terminal, whose tool reads the terminal: the tool must find
// none instead of being stopped by job control, with a time limit or without.
class ToolOnATerminal : public ToolEnd, public testing::WithParamInterface<std::string> {};

TEST_P(ToolOnATerminal, ReadingTheTerminalFailsInTheToolAndTheScenarioPasses) {
  if (::access(kSetsid.c_str(), X_OK) != 0) GTEST_SKIP() << kSetsid << " is not installed";
  int master_fd = -1;
  int terminal_fd = -1;
  if (::openpty(&master_fd, &terminal_fd, nullptr, nullptr, nullptr) != 0) {
    GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  }
  // The master stays open to the end: its close would hang the terminal up.
  const runner::UniqueFd master(master_fd);
  const runner::UniqueFd terminal(terminal_fd);
  for (const int fd : {master_fd, terminal_fd}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  const std::optional<process::Result> result = run_bounded({{"QOR_TOOL_TIMEOUT", GetParam()},
                                                             {"FAKE_MAV_TTY", "read"},
                                                             {"FAKE_MAV_ANSWER", kEnvelope + "\n"}},
                                                            {"--exact", kStartup}, terminal.get());
  ASSERT_TRUE(result.has_value()) << "the run did not end";
  EXPECT_EQ(result->status.code, 0) << result->out << result->err;
  EXPECT_NE(result->out.find("1 passed; 0 failed"), std::string::npos) << result->out;
  expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(, ToolOnATerminal, testing::Values("1", "0"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param == "0" ? "WithoutATimeLimit" : "WithATimeLimit";
                         });

TEST_F(ToolEnd, ScenariosPassWhenStartedWithSigchldIgnored) {
  // env(1) sets the disposition, and exec keeps an ignored signal ignored.
  const process::Result result =
      run({{"FAKE_MAV_ANSWER", kEnvelope + "\n"}}, {}, {"/usr/bin/env", "--ignore-signal=CHLD"});
  EXPECT_EQ(result.status.code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("4 passed; 0 failed"), std::string::npos) << result.out;
  expect_nothing_left();
}

TEST_F(ToolEnd, ThreadThatCannotBeStartedNeitherHangsTheRunNorLeavesAProcess) {
  const fs::path calls_file = records_.path() / "calls";
  const Knobs base{{"LD_PRELOAD", PTHREAD_CREATE_FAILURE_LIB},
                   {"PTHREAD_CREATE_CALLS_FILE", calls_file.string()},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                   {"FAKE_MAV_ANSWER", kEnvelope + "\n"}};
  const std::vector<std::string> arguments{"--exact", kStartup};
  ASSERT_EQ(run(base, arguments).status.code, 0);
  long calls = 0;
  std::ifstream(calls_file) >> calls;
  // At least the test's own thread and the three pipe threads.
  ASSERT_GE(calls, 4);
  int pipe_thread_failures = 0;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    // A tool killed at once may not have recorded its pid.
    fs::remove(pids_file());
    Knobs knobs = base;
    knobs["FAIL_PTHREAD_CREATE_AT"] = std::to_string(n);
    const process::Result result = run(knobs, arguments);
    EXPECT_LT(took_, std::chrono::seconds(10));
    // The runner runs a test whose thread it cannot have on its own thread.
    if (!result.status.success()) {
      EXPECT_EQ(result.status.code, 101) << result.out << result.err;
      EXPECT_NE(result.out.find("\n" + kLeadIn + "failed to start the thread that "),
                std::string::npos)
          << result.out;
      ++pipe_thread_failures;
    }
    expect_nothing_left();
  }
  EXPECT_EQ(pipe_thread_failures, 3);
}

// Sanitizers reserve terabytes of address space at start-up: no address
// space limit leaves them room.
using selftest::kSanitized;

TEST_F(ToolEnd, OutputBeyondTheAddressSpaceLimitFailsTheScenarioNotTheProgram) {
  if (kSanitized) GTEST_SKIP() << "RLIMIT_AS cannot work under sanitizers";
  const process::Result result =
      run({{"FAKE_MAV_INPUT", "flood-first"},
           {"FAKE_MAV_FLOOD_MIB", "600"},
           {"FAKE_MAV_ANSWER", kEnvelope + "\n"}},
          {"--exact", kStartup}, {"/bin/sh", "-c", "ulimit -v 409600 && exec \"$0\" \"$@\""});
  EXPECT_EQ(result.status.code, 101) << result.out.substr(0, 4096) << result.err;
  EXPECT_NE(result.out.find("---- " + kStartup + " stdout ----\n"), std::string::npos)
      << result.out.substr(0, 4096);
  std::smatch found;
  ASSERT_TRUE(
      std::regex_search(result.out, found,
                        std::regex(kLeadIn + "its standard (output|error) did not fit in memory: "
                                             "([0-9]+) bytes were read and are not shown\n")))
      << result.out.substr(0, 4096);
  // Every byte the tool wrote to that stream was read, also those after the
  // buffer stopped growing: the flood, and on stdout the answer after it.
  const std::size_t flood = 600u * 1024 * 1024;
  const std::size_t written = found[1] == "output" ? flood + kEnvelope.size() + 1 : flood;
  EXPECT_EQ(found[2], std::to_string(written));
  expect_nothing_left();
}

class MalformedTimeLimit : public ToolEnd, public testing::WithParamInterface<std::string> {};

TEST_P(MalformedTimeLimit, FailsTheScenarioNamingTheVariableAndTheValue) {
  const process::Result result =
      run({{"QOR_TOOL_TIMEOUT", GetParam()}, {"FAKE_MAV_ANSWER", kEnvelope + "\n"}},
          {"--exact", kStartup});
  EXPECT_EQ(result.status.code, 101) << result.out << result.err;
  std::string quoted = "\"";
  for (const char c : GetParam()) quoted += c == '\t' ? std::string("\\t") : std::string(1, c);
  EXPECT_NE(result.out.find("\n" + kLeadIn +
                            "QOR_TOOL_TIMEOUT must be a whole number of seconds (0 for no "
                            "limit), not " +
                            quoted + "\"\n"),
            std::string::npos)
      << result.out;
  // The tool never started.
  EXPECT_FALSE(fs::exists(pids_file()));
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

INSTANTIATE_TEST_SUITE_P(, MalformedTimeLimit,
                         testing::Values("", "abc", "-1", "1.5", "+5", " 5", "5s", "\t"));

}  // namespace
