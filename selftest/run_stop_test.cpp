// The built auto_pick_integration stopped while a scenario's tool runs: by a
// signal, by --fail-fast, by a closed standard output and by a log file that
// stops taking lines. However the run stops, it ends promptly and leaves no
// scratch home and no tool running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runner/base/file.hpp"
#include "selftest/run_program.hpp"
#include "selftest/sanitizer_build.hpp"
#include "selftest/spawned_program.hpp"
#include "selftest/tool_processes.hpp"
#include "tests/support/scratch_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::ScratchHome;

// Far longer than any bound below: a run that waits for the tool fails.
constexpr const char* kToolSleepSeconds = "30";
constexpr auto kPromptEnd = 10s;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using runner::UniqueFd;

class StoppedRun : public testing::Test {
 protected:
  ~StoppedRun() override {
    // A tool the run failed to end must not outlive the test.
    for (const pid_t pid : tool_pids()) ::kill(pid, SIGKILL);
  }

  std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> env = selftest::clean_environment();
    env["TMPDIR"] = temp_.path().string();
    env["QOR_BIN_EXE_mav"] = FAKE_MAV_EXE;
    env["FAKE_MAV_RECORD_DIR"] = records_.path().string();
    env["FAKE_MAV_SLEEP"] = kToolSleepSeconds;
    // Under a sanitizer preset, a finding in the runner ends it otherwise.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
  }

  // The process ids of the tools started so far, from their records.
  std::vector<pid_t> tool_pids() const {
    std::vector<pid_t> pids;
    for (const auto& record : fs::directory_iterator(records_.path())) {
      const std::string pid = read_file(record.path() / "pid");
      if (!pid.empty()) pids.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return pids;
  }

  // Waits until `count` tools have been started; false after a generous bound.
  bool wait_for_tools(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + kPromptEnd;
    while (tool_pids().size() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  bool no_home_left() const { return fs::is_empty(temp_.path()); }

  // Whether every tool started so far has ended, allowing a moment for one
  // killed just before.
  bool no_tool_left() const {
    for (const pid_t pid : tool_pids()) {
      if (selftest::still_running(pid, 2s)) return false;
    }
    return true;
  }

  fs::path stderr_path() const { return pipes_.path() / "stderr"; }

  const ScratchHome temp_ = ScratchHome::create();
  const ScratchHome records_ = ScratchHome::create();
  const ScratchHome pipes_ = ScratchHome::create();  // FIFO and standard error
  const UniqueFd null_{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
};

struct SignalCase {
  const char* label;
  int signal;
  bool tool_leaves_its_group = false;  // it moves into the runner's group
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.label;
}

class StopBySignal : public StoppedRun, public testing::WithParamInterface<SignalCase> {};

TEST_P(StopBySignal, EndsByThatSignalWithoutWaitingForTheToolAndLeavesNoHome) {
  const UniqueFd err(::open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  std::map<std::string, std::string> env = environment();
  if (GetParam().tool_leaves_its_group) env["FAKE_MAV_LEAVE_GROUP"] = "1";
  const pid_t runner =
      selftest::start_program(AUTO_PICK_INTEGRATION_EXE, {}, env, null_.get(), err.get());
  const bool tool_started = wait_for_tools(1);
  ::kill(runner, GetParam().signal);
  const std::optional<int> status = selftest::wait_for_end(runner, kPromptEnd);
  ASSERT_TRUE(tool_started);
  ASSERT_TRUE(status.has_value()) << "the run did not end after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status)) << "status " << *status << "\n" << read_file(stderr_path());
  EXPECT_EQ(WTERMSIG(*status), GetParam().signal);
  EXPECT_TRUE(no_home_left());
  EXPECT_TRUE(no_tool_left());
}

INSTANTIATE_TEST_SUITE_P(
    , StopBySignal,
    testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                    SignalCase{"SIGHUP", SIGHUP},
                    SignalCase{"SIGTERMWithTheToolOutOfItsGroup", SIGTERM, true}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.label); });

// Sanitizers put their own interceptors first: a preloaded library that
// wraps the same calls cannot come before them.
using selftest::kSanitized;

// Where a preloaded library holds the run when the stop arrives
// (STOP_WINDOW_AT).
struct WindowCase {
  const char* label;
  const char* at;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.label;
}

class StopAtTheStart : public StoppedRun, public testing::WithParamInterface<WindowCase> {
 protected:
  ~StopAtTheStart() override {
    for (const pid_t pid : spawned()) ::kill(pid, SIGKILL);
  }

  fs::path window() const { return pipes_.path() / "window"; }

  // Every program the run started, as the library saw it.
  std::vector<pid_t> spawned() const { return selftest::recorded_pids(window() / "spawned"); }
};

TEST_P(StopAtTheStart, NoToolStartsAndNoHomeStaysOnceTheStopHasBegun) {
  if (kSanitized) GTEST_SKIP() << "the preloaded library cannot come before a sanitizer";
  fs::create_directory(window());
  const UniqueFd err(::open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  std::map<std::string, std::string> env = environment();
  // A tool started late finds its home gone; it must not end early for that.
  env.erase("FAKE_MAV_RECORD_DIR");
  env["LD_PRELOAD"] = STOP_WINDOW_SHIM_LIB;
  env["STOP_WINDOW_AT"] = GetParam().at;
  env["STOP_WINDOW_DIR"] = window().string();
  const pid_t runner = selftest::start_program(AUTO_PICK_INTEGRATION_EXE,
                                               {"--exact", "emits_auto_pick_on_clean_startup"}, env,
                                               null_.get(), err.get());
  const auto deadline = std::chrono::steady_clock::now() + kPromptEnd;
  while (!fs::exists(window() / "open") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  const bool opened = fs::exists(window() / "open");
  ::kill(runner, SIGTERM);
  const std::optional<int> status = selftest::wait_for_end(runner, kPromptEnd);
  ASSERT_TRUE(opened) << read_file(stderr_path());
  ASSERT_TRUE(status.has_value()) << "the run did not end after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status)) << "status " << *status << "\n" << read_file(stderr_path());
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  EXPECT_TRUE(no_home_left());
  for (const pid_t pid : spawned()) {
    EXPECT_FALSE(selftest::still_running(pid, 2s)) << "tool " << pid << " outlived the run";
  }
}

INSTANTIATE_TEST_SUITE_P(, StopAtTheStart,
                         testing::Values(WindowCase{"AsTheRunBegins", "run-start"},
                                         WindowCase{"AsTheToolStarts", "tool-start"}),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                           return std::string(info.param.label);
                         });

// How the test ends a run whose coordinator is held up writing the first
// result to its log, while the second scenario's tool sleeps.
enum class Release { ReadTheLog, CloseTheLog, CloseStdout };

struct MidwayCase {
  const char* label;
  std::vector<std::string> arguments;
  Release release;
  const char* report_text;  // expected in what it wrote to stdout and stderr
};

void PrintTo(const MidwayCase& c, std::ostream* os) {
  *os << c.label;
}

class StopMidway : public StoppedRun, public testing::WithParamInterface<MidwayCase> {
 protected:
  // A log file that takes no line until the test reads it: a FIFO whose
  // buffer the test fills in whole pages.
  UniqueFd full_fifo(const fs::path& path) const {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const UniqueFd filler(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    const std::string page(4096, 'x');
    while (runner::write_some(filler.get(), page) > 0) {
    }
    EXPECT_EQ(errno, EAGAIN);
    return UniqueFd(dup_and_close(reader));
  }

  static int dup_and_close(UniqueFd& fd) {
    const int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    fd.reset();
    return copy;
  }

  // What is left to read without waiting; nothing from a closed descriptor.
  static std::string unread(int fd) {
    std::string bytes;
    if (fd < 0) return bytes;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    char buffer[65536];
    for (ssize_t count; (count = runner::read_some(fd, buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }
};

TEST_P(StopMidway, EndsWithoutWaitingForTheToolAndLeavesNoHome) {
  const MidwayCase& c = GetParam();
  const fs::path log = pipes_.path() / "log";
  UniqueFd log_reader = full_fifo(log);
  runner::Pipe output = runner::make_pipe();
  const UniqueFd err(::open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));

  std::map<std::string, std::string> env = environment();
  env["QOR_TEST_PREVIEW"] = "1";
  // Every scenario fails with the first run, which ends at once; the later
  // runs sleep.
  env["FAKE_MAV_STDERR"] = "auto-pick\n";
  env["FAKE_MAV_SLEEP_FROM_RUN"] = "2";
  std::vector<std::string> arguments{"-Z", "unstable-options", "--logfile", log.string()};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const pid_t runner = selftest::start_program(AUTO_PICK_INTEGRATION_EXE, arguments, env,
                                               output.write_end.get(), err.get());
  output.write_end.reset();

  const bool second_tool_started = wait_for_tools(2);
  switch (c.release) {
    case Release::ReadTheLog:
      unread(log_reader.get());
      break;
    case Release::CloseTheLog:
      log_reader.reset();
      break;
    case Release::CloseStdout:
      output.read_end.reset();
      unread(log_reader.get());
      break;
  }
  const std::optional<int> status = selftest::wait_for_end(runner, kPromptEnd);
  ASSERT_TRUE(second_tool_started);
  ASSERT_TRUE(status.has_value()) << "the run did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 101);
  const std::string report = unread(output.read_end.get()) + read_file(stderr_path());
  EXPECT_NE(report.find(c.report_text), std::string::npos) << report;
  EXPECT_TRUE(no_home_left());
  EXPECT_TRUE(no_tool_left());
}

INSTANTIATE_TEST_SUITE_P(
    , StopMidway,
    testing::Values(MidwayCase{"FailFast",
                               {"--fail-fast"},
                               Release::ReadTheLog,
                               "\ntest result: FAILED. 0 passed; 1 failed;"},
                    MidwayCase{"ClosedStdout",
                               {},
                               Release::CloseStdout,
                               "error: io error when listing tests: write: Broken pipe"},
                    MidwayCase{"LogFileThatStopsTakingLines",
                               {},
                               Release::CloseTheLog,
                               "error: io error when listing tests: write: Broken pipe"}),
    [](const testing::TestParamInfo<MidwayCase>& info) { return std::string(info.param.label); });

}  // namespace
