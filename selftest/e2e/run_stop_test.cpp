// The built auto_pick_integration stopped while a scenario's tool runs: by a
// signal, by --fail-fast, by a closed standard output and by a log file that
// stops taking lines. However the run stops, it ends promptly and leaves no
// scratch home and no tool running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "runner/base/file.hpp"
#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/report_file_runs.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/helpers/sanitizer_build.hpp"
#include "selftest/helpers/spawned_program.hpp"
#include "selftest/helpers/tool_processes.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::ScratchHome;

// Far longer than any bound below: a run that waits for the tool fails.
constexpr const char* kToolSleepSeconds = "30";
constexpr auto kPromptEnd = 10s;

using selftest::read_file;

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

  const ScratchHome temp_ = support::scratch_directory();
  const ScratchHome records_ = support::scratch_directory();
  const ScratchHome pipes_ = support::scratch_directory();  // FIFO and standard error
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

// ---- a stopped run finishes its reports ----

// The number of tests the sample registers, from its own listing.
std::size_t sample_size() {
  const auto listing =
      selftest::run_program(RUNNER_SAMPLE_EXE, {"--list", "-q"}, selftest::clean_environment());
  return static_cast<std::size_t>(std::count(listing.out.begin(), listing.out.end(), '\n'));
}

std::string stop_line(int signal, const char* name) {
  return "the run was stopped by signal " + std::to_string(signal) + " (" + name +
         ") while this test was running\n";
}

std::string masked_times(std::string text) {
  static const std::regex exec_time(R"("exec_time": [0-9.]+)");
  static const std::regex time(R"( time="[0-9.]+")");
  static const std::regex finished(R"(finished in \d+\.\d\ds)");
  text = std::regex_replace(text, exec_time, "\"exec_time\": {secs}");
  text = std::regex_replace(text, finished, "finished in {secs}s");
  return std::regex_replace(text, time, " time=\"{secs}\"");
}

// The JSON lines of a run of `running` tests stopped while all of them ran.
std::string stopped_json(const std::vector<std::string>& running, const std::string& line) {
  std::string text = "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 4 }\n";
  for (const auto& name : running) {
    text += "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" + name + "\" }\n";
  }
  std::string escaped = line.substr(0, line.size() - 1) + "\\n";
  for (const auto& name : running) {
    text += "{ \"type\": \"test\", \"name\": \"" + name +
            "\", \"event\": \"failed\", \"stdout\": \"" + escaped + "\" }\n";
  }
  return text + "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": " +
         std::to_string(running.size()) +
         ", \"ignored\": 0, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": {secs} }\n";
}

// The JUnit document of the same run.
std::string stopped_junit(const std::vector<std::string>& running, const std::string& line) {
  const std::string count = std::to_string(running.size());
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
      "package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
      count + "\" tests=\"" + count + "\" skipped=\"0\" >";
  for (const auto& name : running) {
    text += "<testcase classname=\"integration\" name=\"" + name +
            "\" time=\"{secs}\"><failure type=\"assert\"/><system-out><![CDATA[" +
            line.substr(0, line.size() - 1) + "]]>&#xA;<![CDATA[]]></system-out></testcase>";
  }
  return text + "<system-out/><system-err/></testsuite></testsuites>\n";
}

bool well_formed_xml(const fs::path& path) {
  return selftest::run_program(XMLLINT_EXE, {"--noout", path.string()},
                               selftest::clean_environment())
      .status.success();
}

enum class Console { Pretty, Json, Junit };

struct FinishingCase {
  const char* label;
  int signal;
  const char* name;
  Console console;
  std::size_t threads;  // tests running at the stop
};

void PrintTo(const FinishingCase& c, std::ostream* os) {
  *os << c.label;
}

class StopFinishesTheReports : public StoppedRun,
                               public testing::WithParamInterface<FinishingCase> {};

TEST_P(StopFinishesTheReports, TheRunningTestsFailWithTheStopAndEveryReportIsComplete) {
  const FinishingCase& c = GetParam();
  const fs::path out_path = pipes_.path() / "stdout";
  const fs::path junit = pipes_.path() / "report.xml";
  const fs::path json = pipes_.path() / "report.json";
  const UniqueFd out(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  const UniqueFd err(::open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  std::map<std::string, std::string> env = environment();
  env["QOR_TEST_PREVIEW"] = "1";
  env["QOR_JUNIT_FILE"] = junit.string();
  env["QOR_JSON_FILE"] = json.string();
  std::vector<std::string> arguments{"-Z", "unstable-options", "--test-threads",
                                     std::to_string(c.threads)};
  if (c.console == Console::Json) arguments.insert(arguments.end(), {"--format", "json"});
  if (c.console == Console::Junit) arguments.insert(arguments.end(), {"--format", "junit"});

  const pid_t runner =
      selftest::start_program(AUTO_PICK_INTEGRATION_EXE, arguments, env, out.get(), err.get());
  // Every test meant to run at the stop has started.
  const std::string last_started =
      "\"started\", \"name\": \"" + std::string(c.threads == 1 ? "coexists" : "emits");
  const auto deadline = std::chrono::steady_clock::now() + kPromptEnd;
  while (read_file(json).find(last_started) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  // The scenarios take turns with the tool: the second waits for the first.
  const bool tools_started = wait_for_tools(1);
  ::kill(runner, c.signal);
  const std::optional<int> status = selftest::wait_for_end(runner, kPromptEnd);
  ASSERT_TRUE(tools_started);
  ASSERT_TRUE(status.has_value()) << "the run did not end after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status)) << "status " << *status << "\n" << read_file(stderr_path());
  EXPECT_EQ(WTERMSIG(*status), c.signal);
  EXPECT_TRUE(no_home_left());
  EXPECT_TRUE(no_tool_left());

  // The tests in registry order; the first `threads` of them were running.
  const std::vector<std::string> all{"coexists_with_lumenfold_reorientation_on_clear",
                                     "emits_auto_pick_on_clean_startup"};
  const std::vector<std::string> running(all.begin(),
                                         all.begin() + static_cast<std::ptrdiff_t>(c.threads));
  const std::string line = stop_line(c.signal, c.name);
  EXPECT_EQ(masked_times(read_file(json)), stopped_json(running, line));
  EXPECT_EQ(masked_times(read_file(junit)), stopped_junit(running, line));
  EXPECT_TRUE(well_formed_xml(junit));

  const std::string console = read_file(out_path);
  switch (c.console) {
    case Console::Pretty: {
      std::string failures = "\nfailures:\n";
      for (const auto& name : running) {
        failures += "\n---- " + name + " stdout ----\n" + line;
      }
      EXPECT_NE(console.find(failures), std::string::npos) << console;
      EXPECT_NE(masked_times(console).find("\ntest result: FAILED. 0 passed; " +
                                           std::to_string(c.threads) +
                                           " failed; 0 ignored; 0 measured; 0 filtered out; "
                                           "finished in {secs}s\n\n"),
                std::string::npos)
          << console;
      break;
    }
    case Console::Json:
      EXPECT_EQ(console, read_file(json));
      break;
    case Console::Junit:
      EXPECT_EQ(masked_times(console), stopped_junit(running, line));
      EXPECT_TRUE(well_formed_xml(out_path));
      break;
  }
  // No temporary document is left beside the report.
  EXPECT_EQ(std::distance(fs::directory_iterator(pipes_.path()), fs::directory_iterator()), 4);
}

INSTANTIATE_TEST_SUITE_P(
    , StopFinishesTheReports,
    testing::Values(FinishingCase{"SIGTERMPretty", SIGTERM, "SIGTERM", Console::Pretty, 1},
                    FinishingCase{"SIGINTJson", SIGINT, "SIGINT", Console::Json, 1},
                    FinishingCase{"SIGHUPJunit", SIGHUP, "SIGHUP", Console::Junit, 1},
                    FinishingCase{"SIGTERMTwoRunning", SIGTERM, "SIGTERM", Console::Pretty, 2}),
    [](const testing::TestParamInfo<FinishingCase>& info) {
      return std::string(info.param.label);
    });

// Standard output takes nothing more once the tool runs: the console cannot
// finish, and the process ends by the signal within the bound; the JUnit
// document, finished before the console, is whole, and no temporary file
// stays.
TEST_F(StopMidway, ABlockedStandardOutputEndsTheRunWithinTheBoundLeavingAWholeDocument) {
  const fs::path fifo = pipes_.path() / "stdout";
  UniqueFd reader = full_fifo(fifo);
  const UniqueFd out(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
  const fs::path reports = pipes_.path() / "reports";
  fs::create_directory(reports);
  const UniqueFd err(::open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  // Make room for the start of the report only, then fill it again.
  (void)unread(reader.get());
  std::map<std::string, std::string> env = environment();
  env["QOR_JUNIT_FILE"] = (reports / "report.xml").string();
  const pid_t runner = selftest::start_program(AUTO_PICK_INTEGRATION_EXE, {"--test-threads", "1"},
                                               env, out.get(), err.get());
  const bool tool_started = wait_for_tools(1);
  // A description of its own: the runner's must stay blocking.
  const UniqueFd filler(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  const std::string page(4096, 'x');
  while (runner::write_some(filler.get(), page) > 0) {
  }
  ::kill(runner, SIGTERM);
  const std::optional<int> status = selftest::wait_for_end(runner, kPromptEnd);
  ASSERT_TRUE(tool_started);
  ASSERT_TRUE(status.has_value()) << "the run did not end after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status)) << "status " << *status << "\n" << read_file(stderr_path());
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  // The file was finished before the console was written to: it is whole,
  // and nothing is left beside it.
  EXPECT_EQ(selftest::entries(reports), (std::set<std::string>{"report.xml"}));
  EXPECT_TRUE(selftest::whole_document(read_file(reports / "report.xml")));
  EXPECT_TRUE(no_home_left());
  EXPECT_TRUE(no_tool_left());
}

// What a test wrote before the stop comes before the stop line; a test never
// started is not reported.
TEST_F(StoppedRun, TheStoppedTestKeepsWhatItWroteAndATestNeverStartedIsNotReported) {
  const fs::path mark = pipes_.path() / "waiting";
  const fs::path json = pipes_.path() / "report.json";
  const fs::path out_path = pipes_.path() / "stdout";
  const UniqueFd out(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  const UniqueFd err(::open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  std::map<std::string, std::string> env = environment();
  env["SAMPLE_WAITING_MARK"] = mark.string();
  env["QOR_JSON_FILE"] = json.string();
  const pid_t runner =
      selftest::start_program(RUNNER_SAMPLE_EXE,
                              {"--include-ignored", "--test-threads", "1", "--exact",
                               "holds_until_stopped", "layout_a_passes"},
                              env, out.get(), err.get());
  const auto deadline = std::chrono::steady_clock::now() + kPromptEnd;
  while (!fs::exists(mark) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(mark));
  ::kill(runner, SIGTERM);
  const std::optional<int> status = selftest::wait_for_end(runner, kPromptEnd);
  ASSERT_TRUE(status.has_value()) << "the run did not end after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status)) << "status " << *status << "\n" << read_file(stderr_path());
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);

  const std::string written = "written before the stop\n" + stop_line(SIGTERM, "SIGTERM");
  const std::string console = masked_times(read_file(out_path));
  EXPECT_EQ(console,
            "\nrunning 2 tests\ntest holds_until_stopped ... FAILED\n\nfailures:\n\n"
            "---- holds_until_stopped stdout ----\n" +
                written +
                "\n\nfailures:\n    holds_until_stopped\n\ntest result: FAILED. 0 passed; 1 "
                "failed; 0 ignored; 0 measured; " +
                std::to_string(sample_size() - 2) + " filtered out; finished in {secs}s\n\n");
  EXPECT_EQ(read_file(json).find("layout_a_passes"), std::string::npos);
  EXPECT_NE(read_file(json).find("\"stdout\": \"written before the stop\\nthe run was stopped"),
            std::string::npos);
}

}  // namespace
