// What a test engine such as Bazel asks of the program through the
// environment, end to end through the sample program: shards, the status
// file, the engine's name filter and the premature-exit file.

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runner/base/file.hpp"
#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/helpers/shard_indexes.hpp"
#include "selftest/helpers/spawned_program.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;
using namespace std::chrono_literals;

// Each call starts from the clean environment and then assigns `extra`, so an entry there replaces
// a clean one of the same name.
process::Result run_sample(const std::vector<std::string>& args, const Env& extra) {
  Env env = selftest::clean_environment();
  for (const auto& [name, value] : extra) env[name] = value;
  return selftest::run_program(RUNNER_SAMPLE_EXE, args, env);
}

// The names of the tests a pretty report says ran, in report order.
std::vector<std::string> tests_run(const std::string& report) {
  // The leading newline ties a match to the start of a line. A match stops before the verdict, so
  // the newline ending that line is still there to open the next match.
  static const std::regex line(R"(\ntest (\S+) \.\.\. )");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// Counts the lines of a quiet listing, taking one line per test, and keeps the result so the
// sample is listed only once per process.
std::size_t sample_size() {
  static const std::size_t size = [] {
    const auto listing = run_sample({"--list", "-q"}, {});
    return static_cast<std::size_t>(std::count(listing.out.begin(), listing.out.end(), '\n'));
  }();
  return size;
}

class EngineProtocol : public testing::Test {
 protected:
  // GoogleTest builds a fresh fixture for each test, so files left by one test are never seen by
  // another. Cases inside one test do share the directory.
  const support::ScratchHome temp_ = support::scratch_directory();
};

// An unsharded run gives the reference order, and each shard is then compared with the positions
// it should own. With 4 shards of 6 tests, shard 0 owns positions 0 and 4, shard 1 owns 1 and 5,
// and shards 2 and 3 own one each.
TEST_F(EngineProtocol, ShardsSplitTheSelectionAfterFiltersAndSkips) {
  // Six tests, in registry order, once the filters and the skip have chosen.
  const std::vector<std::string> args{"layout_", "stream_", "--skip", "_d_", "--test-threads", "1"};
  // One test thread keeps the report in registry order, which the position arithmetic below relies
  // on. Skipping `_d_` leaves out the failing layout test, so each shard can be expected to exit
  // 0.
  const std::vector<std::string> whole = tests_run(run_sample(args, {}).out);
  ASSERT_EQ(whole.size(), 6u);
  // Up to the largest total an engine can give, where a position that wrapped
  // past 2^64 would come back into range.
  const std::uint64_t totals[] = {1, 2, 3, 4, 5, std::numeric_limits<std::uint64_t>::max()};
  for (const std::uint64_t total : totals) {
    std::map<std::string, int> seen;
    for (const std::uint64_t index : selftest::shard_indexes(total, whole.size())) {
      const std::string shard = std::to_string(index) + " of " + std::to_string(total);
      SCOPED_TRACE(shard);
      // A file name per shard means that its existence proves this very run made it, not an
      // earlier shard.
      const fs::path status = temp_.path() / ("status " + shard);
      const auto r = run_sample(args, {{"TEST_TOTAL_SHARDS", std::to_string(total)},
                                       {"TEST_SHARD_INDEX", std::to_string(index)},
                                       {"TEST_SHARD_STATUS_FILE", status.string()}});
      EXPECT_EQ(r.status.code, 0) << r.out << r.err;
      EXPECT_TRUE(fs::exists(status));
      const std::vector<std::string> ran = tests_run(r.out);
      std::vector<std::string> expected;
      for (std::size_t k = 0; k < whole.size(); ++k) {
        // For the largest total, `k % total` is just `k`, so shards 0 to 5 run one test each and
        // any higher index runs none, yet must still succeed and create its status file.
        if (k % total == index) expected.push_back(whole[k]);
      }
      EXPECT_EQ(ran, expected);
      for (const auto& name : ran) ++seen[name];
      // Tests that belong to other shards count as filtered out, together with those dropped by
      // the filters and the skip.
      const std::string counts = std::to_string(ran.size()) + " passed; 0 failed; 0 ignored; " +
                                 "0 measured; " + std::to_string(sample_size() - ran.size()) +
                                 " filtered out;";
      EXPECT_NE(r.out.find("test result: ok. " + counts), std::string::npos) << r.out;
    }
    // Together with the loop below, this shows that the shards cover the selection without
    // overlap. It needs `shard_indexes` to yield every index that owns a test.
    EXPECT_EQ(seen.size(), whole.size()) << total << " shards";
    for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << name;
  }
}

TEST_F(EngineProtocol, TheStatusFileIsCreatedOrTouchedWithoutShards) {
  const fs::path status = temp_.path() / "status";
  auto r =
      run_sample({"--exact", "layout_a_passes"}, {{"TEST_SHARD_STATUS_FILE", status.string()}});
  EXPECT_EQ(r.status.code, 0);
  ASSERT_TRUE(fs::exists(status));
  // Backdating by a day lets the touch show clearly whatever the file system's timestamp
  // resolution; without a touch the time would stay at `long_ago`.
  const auto long_ago = fs::file_time_type::clock::now() - 24h;
  fs::last_write_time(status, long_ago);
  r = run_sample({"--exact", "layout_a_passes"}, {{"TEST_SHARD_STATUS_FILE", status.string()}});
  EXPECT_GT(fs::last_write_time(status), long_ago + 1h);

  // A listing is no run.
  const fs::path unlisted = temp_.path() / "unlisted";
  r = run_sample({"--list"}, {{"TEST_SHARD_STATUS_FILE", unlisted.string()}});
  EXPECT_EQ(r.status.code, 0);
  EXPECT_FALSE(fs::exists(unlisted));

  // The parent directory does not exist, so creating the file fails and the run must stop with 101
  // before any test.
  const fs::path missing = temp_.path() / "no-such-dir" / "status";
  r = run_sample({"--exact", "layout_a_passes"}, {{"TEST_SHARD_STATUS_FILE", missing.string()}});
  EXPECT_EQ(r.status.code, 101);
  EXPECT_EQ(r.out, "") << "no test starts";
  EXPECT_EQ(r.err, "error: failed to create TEST_SHARD_STATUS_FILE \"" + missing.string() +
                       "\": No such file or directory (os error 2)\n");
}

// An absent value leaves the variable unset, while an empty string sets it to nothing. `complaint`
// is the end of the expected message, without its full stop.
struct BadShardCase {
  std::optional<std::string> total;
  std::optional<std::string> index;
  std::string complaint;
};

TEST_F(EngineProtocol, BadShardValuesStopTheRunBeforeAnyTest) {
  const auto shown = [](const std::optional<std::string>& value) {
    return value ? "`" + *value + "`" : std::string("unset");
  };
  // 18446744073709551616 is 2^64, one more than 64 bits can hold, so it is refused as a number.
  // One less is a valid total, and is refused as an index only because it equals that total.
  const BadShardCase cases[] = {
      {"2", std::nullopt, "should both be set"},
      {std::nullopt, "0", "should both be set"},
      {"2", "", "should both be set"},
      {"x", "0", "should be whole numbers"},
      {"2", "-1", "should be whole numbers"},
      {"2", " 1", "should be whole numbers"},
      {"18446744073709551616", "0", "should be whole numbers"},
      {"18446744073709551615", "18446744073709551616", "should be whole numbers"},
      {"0", "0", "the total should be at least 1"},
      {"2", "2", "the index should be below the total"},
      {"3", "7", "the index should be below the total"},
      {"18446744073709551615", "18446744073709551615", "the index should be below the total"},
  };
  for (const auto& c : cases) {
    Env env;
    if (c.total) env["TEST_TOTAL_SHARDS"] = *c.total;
    if (c.index) env["TEST_SHARD_INDEX"] = *c.index;
    const fs::path status = temp_.path() / "status";
    env["TEST_SHARD_STATUS_FILE"] = status.string();
    // An empty index is reported as unset: total `2` with an empty index gives "TEST_SHARD_INDEX
    // is unset, should both be set."
    const std::optional<std::string> index = c.index && c.index->empty() ? std::nullopt : c.index;
    const std::string message = "TEST_TOTAL_SHARDS is " + shown(c.total) +
                                " and TEST_SHARD_INDEX is " + shown(index) + ", " + c.complaint +
                                ".";
    SCOPED_TRACE(message);
    const auto r = run_sample({"layout_"}, env);
    EXPECT_EQ(r.status.code, 101);
    EXPECT_EQ(r.out, "");
    // The thread id and source location vary, so they are masked before the whole text is
    // compared.
    EXPECT_EQ(selftest::mask_volatile(r.err),
              "\nthread 'main' ({tid}) panicked at {location}:\n" + message +
                  "\nnote: run with `QOR_BACKTRACE=1` environment variable to display a "
                  "backtrace\n");
    // The values must be refused before the status file is created. All cases share this path, so
    // a file left by one would also fail the later ones.
    EXPECT_FALSE(fs::exists(status));
  }
}

struct EngineFilterCase {
  std::vector<std::string> args;
  std::string filter;
  std::vector<std::string> expected;
};

TEST(EngineFilter, ReplacesTheCommandLineFiltersWithExactAndSkipApplied) {
  // In the first row `layout_` displaces `stream_` while the skip still applies. In the third,
  // `--exact` applies to the engine's filter, and `layout_` is no test's full name, so nothing
  // runs. An empty filter leaves the command line's own in force.
  const EngineFilterCase cases[] = {
      {{"stream_", "--skip", "_d_"},
       "layout_",
       {"layout_a_passes", "layout_b_passes", "layout_c_passes"}},
      {{"--exact", "layout_b_passes"}, "layout_a_passes", {"layout_a_passes"}},
      {{"--exact"}, "layout_", {}},
      {{"layout_a_passes"}, "", {"layout_a_passes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    const auto r = run_sample(c.args, {{"TESTBRIDGE_TEST_ONLY", c.filter}});
    EXPECT_EQ(r.status.code, 0) << r.out;
    std::vector<std::string> ran = tests_run(r.out);
    // The thread count is not fixed here, so report order may vary; `expected` is therefore kept
    // in sorted order.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, c.expected);
  }
}

TEST_F(EngineProtocol, ThePrematureExitFileStaysOnlyWhenTheRunEndsAbruptly) {
  const struct {
    const char* test;
    std::optional<std::uint32_t> exit_code;  // none: ended by a signal
    bool left;
  } cases[] = {
      {"layout_a_passes", 0u, false},
      {"layout_d_fails", 101u, false},
      // Ignored unless asked for; std::terminate then aborts.
      {"terminates_after_printing", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.test);
    const fs::path marker = temp_.path() / (std::string(c.test) + ".premature");
    const auto r = run_sample({"--exact", c.test, "--include-ignored"},
                              {{"TEST_PREMATURE_EXIT_FILE", marker.string()}});
    EXPECT_EQ(r.status.code, c.exit_code) << r.out << r.err;
    // A failing test still ends the run in an orderly way with 101, so its marker is removed; only
    // the abort leaves one behind.
    EXPECT_EQ(fs::exists(marker), c.left);
  }
}

TEST_F(EngineProtocol, ThePrematureExitFileExistsWhileTestsRun) {
  const fs::path marker = temp_.path() / "premature";
  Env env = selftest::clean_environment();
  env["TEST_PREMATURE_EXIT_FILE"] = marker.string();
  const runner::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  // Started without waiting, unlike `run_sample`, so that the marker can be looked for while the
  // program is still running.
  const pid_t pid = selftest::start_program(
      RUNNER_SAMPLE_EXE, {"--exact", "sleeps_past_unit_limit"}, env, null.get(), null.get());
  // The test sleeps for a while, so the marker shows before the run ends.
  bool seen_while_running = false;
  std::optional<int> status;
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (!seen_while_running && std::chrono::steady_clock::now() < deadline) {
    int wait_status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. Once it returns the pid the child is
    // reaped and cannot be waited for again, so its status is kept and the later wait is skipped.
    if (::waitpid(pid, &wait_status, WNOHANG) == pid) {
      status = wait_status;
      break;
    }
    seen_while_running = fs::exists(marker);
    std::this_thread::sleep_for(1ms);
  }
  if (!status) status = selftest::wait_for_end(pid, 10s);
  EXPECT_TRUE(seen_while_running);
  ASSERT_TRUE(status.has_value()) << "the run did not end";
  // WEXITSTATUS has meaning only after a normal exit, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_FALSE(fs::exists(marker)) << "removed by the passing run";
}

}  // namespace
