// The parts of the report files that need no run: the expansion of a path's
// sequences, the lock beside a file and its name, and the console that waits
// behind the files once a run is stopped.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "runner/base/path_in_directory.hpp"
#include "runner/report/holding_writer.hpp"
#include "runner/report/report_lock.hpp"
#include "runner/report/report_target.hpp"
#include "selftest/helpers/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using runner::ReportLock;

// Sequences are read left to right, two characters at a time. "%%%p" is therefore "%%" followed by
// "%p" and gives "%4711", while "%%p" is "%%" followed by a plain "p". "%%%" leaves one percent
// sign with nothing after it and is refused.
TEST(ExpandReportPath, ReplacesTheProcessIdAndThePercentSignOnly) {
  const struct {
    const char* pattern;
    const char* expanded;  // null: refused
    const char* offending;
  } cases[] = {
      {"report.xml", "report.xml", ""},
      {"r-%p.xml", "r-4711.xml", ""},
      {"%p/%p", "4711/4711", ""},
      {"100%%.json", "100%.json", ""},
      {"%%p", "%p", ""},
      {"%%%p", "%4711", ""},
      {"r-%d.xml", nullptr, "%d"},
      {"r-%P.xml", nullptr, "%P"},
      {"ends-in-%", nullptr, "%"},
      {"%%%", nullptr, "%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string offending;
    const auto expanded = runner::expand_report_path(c.pattern, 4711, &offending);
    // The offending sequence is compared for refused patterns alone; the empty third column of the
    // accepted rows is not looked at.
    if (c.expanded == nullptr) {
      EXPECT_FALSE(expanded.has_value());
      EXPECT_EQ(offending, c.offending);
    } else {
      // An empty optional compares unequal to a string, so this also fails when a good pattern is
      // refused.
      EXPECT_EQ(expanded, c.expanded);
    }
  }
}

TEST(LockFileName, IsHiddenAndFitsBesideAnyLegalName) {
  EXPECT_EQ(runner::lock_file_name("report.xml"), ".report.xml.lock");
  const std::string longest(NAME_MAX, 'a');
  std::string other = longest;
  // The two names differ in their last byte alone. A lock name made by merely cutting them to
  // length would come out the same for both reports.
  other.back() = 'b';
  // The leading dot and ".lock" add six bytes, so NAME_MAX - 5 is the shortest name whose plain
  // lock name no longer fits: it would be NAME_MAX + 1 bytes long.
  for (const std::string& name : {longest, other, std::string(NAME_MAX - 5, 'a')}) {
    const std::string lock = runner::lock_file_name(name);
    EXPECT_LE(lock.size(), static_cast<std::size_t>(NAME_MAX)) << lock;
    EXPECT_EQ(lock.front(), '.');
  }
  // Names that share their first bytes keep apart.
  EXPECT_NE(runner::lock_file_name(longest), runner::lock_file_name(other));
}

// A directory of its own for each test.
class ReportLockTest : public testing::Test {
 protected:
  ReportLockTest() {
    std::string pattern = (fs::temp_directory_path() / "lock-test.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the buffer, so dir_ can be taken from
    // `pattern` only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~ReportLockTest() override { fs::remove_all(dir_); }

  // Splits the report's path into an open directory and a bare name, the two things
  // ReportLock::acquire is given. Tests keep the result in a local while they use the handle from
  // directory.get().
  runner::PathInDirectory file() const {
    return runner::open_parent((dir_ / "report.json").string());
  }

  fs::path dir_;
};

TEST_F(ReportLockTest, IsExclusiveAndLeavesNoLockFile) {
  const runner::PathInDirectory target = file();
  {
    // acquire returns either the lock or an errno value. The lock lives until the end of this
    // block, and the checks after the block depend on its release there.
    auto first = ReportLock::acquire(target.directory.get(), target.name);
    ASSERT_TRUE(std::holds_alternative<ReportLock>(first));
    EXPECT_EQ(selftest::entries(dir_), (std::set<std::string>{".report.json.lock"}));
    // Another claim, even from this process, is refused while it is held.
    const auto second = ReportLock::acquire(target.directory.get(), target.name);
    // Must be an ASSERT: std::get throws when the variant holds the other alternative.
    ASSERT_TRUE(std::holds_alternative<int>(second));
    EXPECT_EQ(std::get<int>(second), EWOULDBLOCK);
  }
  // Release removes the lock file too, and the same target can then be claimed again.
  EXPECT_TRUE(selftest::entries(dir_).empty());
  auto again = ReportLock::acquire(target.directory.get(), target.name);
  EXPECT_TRUE(std::holds_alternative<ReportLock>(again));
}

// The file exists but nobody holds a lock on it, so acquire must not take the mere presence of the
// file for a claim.
TEST_F(ReportLockTest, AStaleLockFileOfAKilledRunIsTakenOver) {
  // A run killed outright leaves its lock file, but not its lock.
  std::ofstream(dir_ / ".report.json.lock").put('\n');
  const runner::PathInDirectory target = file();
  EXPECT_TRUE(
      std::holds_alternative<ReportLock>(ReportLock::acquire(target.directory.get(), target.name)));
}

TEST(OpenParent, RefusesAPathThatNamesADirectoryByItsForm) {
  for (const char* path : {"dir/", "/", ".", "a/..", "a/."}) {
    SCOPED_TRACE(path);
    try {
      runner::open_parent(path);
      // Reached only when open_parent returned. ADD_FAILURE does not leave the test, so the
      // remaining paths are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), EISDIR);
    }
  }
  // A path with no slash and a path right under the root both have a usable last component, and
  // that alone becomes the name.
  EXPECT_EQ(runner::open_parent("report.xml").name, "report.xml");
  EXPECT_EQ(runner::open_parent("/report.xml").name, "report.xml");
}

// Records the events it hears, by name.
class RecordingWriter final : public runner::ReportWriter {
 public:
  void begin_run(std::size_t, std::optional<std::uint64_t>) override { events.push_back("begin"); }
  void test_started(const runner::TestEntry& entry) override {
    events.push_back("started " + std::string(entry.name));
  }
  void test_slow(const runner::TestEntry& entry, runner::Duration interval) override {
    events.push_back(
        "slow " + std::string(entry.name) + " after " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(interval).count()) + " s");
  }
  void test_finished(const runner::FinishedTest& finished, const runner::RunTally&) override {
    events.push_back("finished " + std::string(finished.entry.name));
  }
  bool end_run(const runner::RunTally& tally) override {
    events.push_back("end");
    return tally.failed == 0;
  }

  std::vector<std::string> events;
};

TEST(HoldingWriter, PassesEventsOnUntilHeldThenPlaysThemAtTheEnd) {
  RecordingWriter console;
  bool stopped = false;
  // `stopped` is captured by reference, so changing the local changes the answer the writer gets
  // from then on.
  runner::HoldingWriter held(console, [&] { return stopped; });
  runner::TestEntry a{.name = "a"};
  runner::TestEntry b{.name = "b"};
  runner::RunTally tally;

  held.begin_run(2, std::nullopt);
  held.test_started(a);
  held.test_started(b);
  held.test_finished(runner::FinishedTest{0, a, runner::TestResult::passed()}, tally);
  // All four calls so far have reached the console at once: begin, two starts and one finish.
  EXPECT_EQ(console.events.size(), 4u);

  stopped = true;
  // The first event after the answer turns true is already held back, so the console's count stays
  // at four through both calls.
  held.test_slow(b, std::chrono::seconds(5));
  held.test_finished(runner::FinishedTest{1, b, runner::TestResult::failed()}, tally);
  EXPECT_EQ(console.events.size(), 4u);
  // Once held, always held: the run's end comes after every held event.
  stopped = false;
  held.end_run(tally);
  EXPECT_EQ(console.events,
            (std::vector<std::string>{"begin", "started a", "started b", "finished a",
                                      "slow b after 5 s", "finished b", "end"}));
}

}  // namespace
