// The log file as a writer: its lines, its time, and its errors, which end
// the listing or the run.

#include "runner/report/log_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "selftest/helpers/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using runner::FinishedTest;
using runner::LogFileWriter;
using runner::RunTally;
using runner::TestEntry;
using runner::TestResult;

// A directory of its own for each test.
class LogFileTest : public testing::Test {
 protected:
  LogFileTest() {
    std::string pattern = (fs::temp_directory_path() / "log-file-test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~LogFileTest() override { fs::remove_all(dir_); }

  std::string path() const { return (dir_ / "run.log").string(); }

  fs::path dir_;
};

// Only a listed entry and a result make a line; a result's time shows only
// with report_time.
TEST_F(LogFileTest, WritesALinePerListedEntryAndPerResult) {
  const TestEntry a{.name = "a"}, b{.name = "b", .ignore = true, .ignore_message = "later"};
  for (const bool report_time : {false, true}) {
    SCOPED_TRACE(report_time);
    LogFileWriter log(path(), {.report_time = report_time});
    RunTally tally;
    log.begin_listing();
    log.list_entry(a, "test");
    log.end_listing({.tests = 1});
    log.begin_run(2, 7);
    log.test_started(a);
    log.test_slow(a, std::chrono::seconds(60));
    log.test_finished(FinishedTest{0, a, TestResult::passed(), std::chrono::milliseconds(1250)},
                      tally);
    log.test_finished(FinishedTest{1, b, TestResult::ignored()}, tally);
    EXPECT_TRUE(log.end_run(tally));
    EXPECT_EQ(
        selftest::read_file(path()),
        std::string("test a\nok a") + (report_time ? " <1.250s>" : "") + "\nignored: later b\n");
  }
}

TEST_F(LogFileTest, EmptiesAnEarlierFile) {
  std::ofstream(path()) << "left over from an earlier run\n";
  LogFileWriter log(path(), {});
  EXPECT_EQ(selftest::read_file(path()), "");
}

TEST_F(LogFileTest, AFileThatCannotBeCreatedIsAnError) {
  const std::string missing = (dir_ / "missing" / "run.log").string();
  try {
    LogFileWriter log(missing, {});
    ADD_FAILURE() << "created";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_NE(std::string(error.what()).find("open " + missing), std::string::npos) << error.what();
  }
}

// A write error reaches the caller, which ends the listing or the run.
TEST(LogFileWriter, AWriteErrorIsThrown) {
  LogFileWriter log("/dev/full", {});
  const TestEntry a{.name = "a"};
  for (const auto& write :
       {std::function<void()>([&] { log.list_entry(a, "test"); }), std::function<void()>([&] {
          log.test_finished(FinishedTest{0, a, TestResult::passed()}, {});
        })}) {
    try {
      write();
      ADD_FAILURE() << "the write error was swallowed";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), ENOSPC);
    }
  }
}

}  // namespace
