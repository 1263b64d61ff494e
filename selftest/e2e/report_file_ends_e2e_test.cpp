// How a run ends for its report files: a file that cannot be written never
// costs the console and is named; a test that changes the working directory
// or removes a report's directory changes nothing else; a stopped run
// finishes its files before its console; and no end, however abrupt, leaves
// a temporary document or a lock file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "runner/base/file.hpp"
#include "selftest/helpers/report_file_runs.hpp"
#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/spawned_program.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using selftest::Env;
using selftest::read_file;

using selftest::kPromptEnd;
constexpr auto run_sample = selftest::run_report_sample;

// Starts the second test program, the one whose tests interfere with their own run by removing a
// directory, changing directory or waiting to be stopped. Both arguments are required, so each
// caller states which report files it asks for.
process::Result run_files_program(const std::vector<std::string>& arguments, const Env& extra) {
  return selftest::run_program(REPORT_FILES_PROGRAM_EXE, arguments,
                               selftest::report_run_environment(extra));
}

// The status is the raw wait status, and WTERMSIG has a meaning only once WIFSIGNALED holds, hence
// the order. An empty status is false, and so is a normal exit, even one with a code such as 143
// that a shell would use for SIGTERM.
bool ended_by(std::optional<int> status, int signal) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch
// directory and whatever a check finds there was left by that test's runs.
class ReportFileEnds : public testing::Test {
 protected:
  fs::path at(const std::string& name) const { return dir_.path() / name; }

  const support::ScratchHome dir_ = support::scratch_directory();
};

TEST_F(ReportFileEnds, AFileThatCannotBeWrittenIsNamedAfterTheWholeConsole) {
  // The reference console comes from the same filter with no report file. One test thread keeps
  // the order of the tests fixed, so the two outputs can be compared as text once their times are
  // masked.
  const std::string console = run_sample({"--test-threads", "1", "layout_"}, {}).out;
  for (const char* variable : {"QOR_JSON_FILE", "QOR_JUNIT_FILE"}) {
    SCOPED_TRACE(variable);
    // /dev/full can be opened but refuses every write with ENOSPC, error 28. The run therefore
    // gets past creating its file and fails while writing it, which is why the whole console is
    // still expected.
    const process::Result failing =
        run_sample({"--test-threads", "1", "layout_"}, {{variable, "/dev/full"}});
    EXPECT_EQ(failing.status.code, 101);
    EXPECT_EQ(selftest::mask_report_times(failing.out), selftest::mask_report_times(console));
    EXPECT_EQ(failing.err, "error: could not write " + std::string(variable) +
                               " \"/dev/full\": No space left on device (os error 28)\n");
    // A run whose tests all pass fails for its file.
    const process::Result passing = run_sample({"layout_a_passes"}, {{variable, "/dev/full"}});
    EXPECT_EQ(passing.status.code, 101);
    EXPECT_NE(passing.out.find("test result: ok."), std::string::npos) << passing.out;
  }
}

TEST_F(ReportFileEnds, ADirectoryRemovedDuringTheRunIsAnErrorAndNeverMadeAgain) {
  // The directory has to exist at the start, because a report path that cannot be created stops a
  // run before its first test and the removal would never happen.
  fs::create_directory(at("reports"));
  const std::string junit = at("reports/r.xml").string();
  const std::string json = at("reports/r.json").string();
  const process::Result r = run_files_program(
      {"--exact", "removes_directory"},
      {{"QOR_JUNIT_FILE", junit}, {"QOR_JSON_FILE", json}, {"REMOVED_DIRECTORY", at("reports")}});
  EXPECT_EQ(r.status.code, 101);
  EXPECT_NE(r.out.find("test result: ok."), std::string::npos) << r.out;
  // The comparison is exact, so it also fixes the order of the two errors, JUnit before JSON, and
  // shows that failing on the first file does not keep the second from being tried and named.
  EXPECT_EQ(r.err, "error: could not write QOR_JUNIT_FILE \"" + junit +
                       "\": No such file or directory (os error 2)\n"
                       "error: could not write QOR_JSON_FILE \"" +
                       json + "\": No such file or directory (os error 2)\n");
  EXPECT_FALSE(fs::exists(at("reports")));
}

TEST_F(ReportFileEnds, RelativePathsHoldWhenATestChangesDirectory) {
  // The run starts inside the scratch directory and gets bare file names. If they were resolved
  // only when the files are written, they would land in the directory the test moved to and be
  // absent from the listing below.
  const process::Result r = selftest::run_in_directory(
      dir_.path(), REPORT_FILES_PROGRAM_EXE, {"--exact", "changes_directory"},
      selftest::report_run_environment({{"QOR_JUNIT_FILE", "r.xml"},
                                        {"QOR_JSON_FILE", "r.json"},
                                        {"TEST_PREMATURE_EXIT_FILE", "premature"},
                                        {"TEST_SHARD_STATUS_FILE", "status"}}));
  EXPECT_EQ(r.status.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The set is exact: the shard status file stays, while \"premature\", though named in the
  // environment, must not be there once the run has ended normally.
  EXPECT_EQ(selftest::entries(dir_.path()), (std::set<std::string>{"r.json", "r.xml", "status"}));
  EXPECT_TRUE(selftest::whole_document(read_file(at("r.xml"))));
  EXPECT_TRUE(selftest::whole_stream(read_file(at("r.json"))));
}

TEST_F(ReportFileEnds, AStoppedRunFinishesItsFilesThoughItsConsoleIsStalled) {
  // Nobody reads the console: the stopped test's output, shown in the
  // failures section, is far more than the pipe holds (one page). Small
  // enough for the files to be finished well within the bound, even under a
  // sanitizer.
  const runner::Pipe console = runner::make_pipe();
  // On success F_SETPIPE_SZ returns the capacity now in force, and on failure -1. With one page of
  // 4096 bytes, the 20000 bytes the test prints are almost five times what fits, so the console
  // cannot be written out.
  ASSERT_GE(::fcntl(console.write_end.get(), F_SETPIPE_SZ, 4096), 0);
  const Env env = selftest::report_run_environment({{"QOR_JUNIT_FILE", at("r.xml").string()},
                                                    {"QOR_JSON_FILE", at("r.json").string()},
                                                    {"PRINTED_BYTES", "20000"},
                                                    {"WAITING_MARK", at("waiting").string()}});
  // The read end stays open in this process for the whole test. Were it closed, the run would get
  // a broken pipe instead of blocking on a full one.
  const pid_t run = selftest::start_program(
      REPORT_FILES_PROGRAM_EXE, {"--exact", "prints_then_waits"}, env, console.write_end.get(), -1);
  // The signal waits for the mark file, so that it reaches a run whose test is under way and not
  // one that is still starting.
  ASSERT_TRUE(selftest::wait_for_mark(at("waiting")));
  ::kill(run, SIGTERM);
  // The console blocks until the bound on finishing ends the run.
  EXPECT_TRUE(ended_by(selftest::wait_for_end(run, kPromptEnd), SIGTERM));
  // Ending by the signal is not enough: the JUnit file must be a complete document that gives the
  // stop as a reason, and the JSON file a complete stream, although the console was never drained.
  const std::string document = read_file(at("r.xml"));
  EXPECT_TRUE(selftest::whole_document(document));
  EXPECT_NE(document.find("the run was stopped by signal 15 (SIGTERM)"), std::string::npos);
  EXPECT_TRUE(selftest::whole_stream(read_file(at("r.json"))));
  EXPECT_TRUE(selftest::hidden_entries(dir_.path()).empty());
}

TEST_F(ReportFileEnds, AbruptEndsLeaveNoTemporaryFile) {
  const Env files = {{"QOR_JUNIT_FILE", at("r.xml").string()},
                     {"QOR_JSON_FILE", at("r.json").string()}};
  const struct {
    const char* label;
    std::vector<std::string> arguments;
  } cases[] = {
      {"std::terminate", {"--exact", "terminates_after_printing"}},
      {"--fail-fast", {"-Z", "unstable-options", "--fail-fast", "--test-threads", "1", "layout_"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The result is dropped on purpose. These runs end in different ways, and only what they leave
    // in the directory matters here.
    run_sample(c.arguments, files);
    EXPECT_TRUE(selftest::hidden_entries(dir_.path()).empty());
  }
}

// A standard output that is already full: the run blocks on its first line.
runner::Pipe full_pipe() {
  runner::Pipe pipe = runner::make_pipe();
  // Without this the filling loop would block for good on the first write that finds the pipe
  // full, since nothing reads the other end.
  runner::set_nonblocking(pipe.write_end.get(), "set_nonblocking");
  const std::string block(65536, 'x');
  // Partial writes count as progress, so the loop goes on until a write takes nothing. It does not
  // depend on the capacity: a pipe of 65536 bytes is full after one block, a larger one after
  // several.
  while (runner::write_some(pipe.write_end.get(), block) > 0) {
  }
  return pipe;
}

TEST_F(ReportFileEnds, RunsSignalledEarlyLeaveNoTemporaryFile) {
  std::mt19937 random(std::random_device{}());
  // Delays from 0 to 20 ms spread the signal over the early life of the process. The seed is new
  // each time, so repeated executions try other moments, and a failure need not show again at the
  // same run number.
  std::uniform_int_distribution<int> microseconds(0, 20000);
  const Env env = selftest::report_run_environment(
      {{"QOR_JUNIT_FILE", at("r.xml").string()}, {"QOR_JSON_FILE", at("r.json").string()}});
  const struct {
    const char* label;
    int runs;
    bool full_console;
  } loops[] = {{"a console that reads", 300, false}, {"a full console", 100, true}};
  for (const auto& loop : loops) {
    SCOPED_TRACE(loop.label);
    for (int i = 0; i < loop.runs; ++i) {
      // Declared inside the loop, so each run gets a freshly filled pipe, and both its ends stay
      // open until that run has been waited for.
      std::optional<runner::Pipe> console;
      if (loop.full_console) console = full_pipe();
      const pid_t run = selftest::start_program(REPORT_FILES_PROGRAM_EXE, {"passes"}, env,
                                                console ? console->write_end.get() : -1, -1);
      std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
      ::kill(run, SIGTERM);
      // Only the end is required, not its cause: the signal may arrive before the run is ready for
      // it or after it has finished, and both are acceptable.
      ASSERT_TRUE(selftest::wait_for_end(run, kPromptEnd));
      // Checked after every run, since the directory is shared by all 400 and a leftover found
      // later could not be tied to the run that made it. Finished reports from earlier runs may
      // remain.
      const std::set<std::string> left = selftest::hidden_entries(dir_.path());
      ASSERT_TRUE(left.empty()) << "run " << i << " left " << *left.begin();
    }
  }
}

}  // namespace
