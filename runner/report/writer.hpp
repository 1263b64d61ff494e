// The interface of every report format and the records the runner hands it.
//
// Only the coordinating thread calls a writer, so writers hold no locks. Every
// operation may throw std::system_error for an input/output error; that ends
// the listing or the run. Arguments are valid only for the duration of a call,
// and writers keep none of them: what the end of a run needs is in the run's
// record, the tally.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/base/options.hpp"
#include "runner/registry.hpp"

namespace runner {

// What a test thread hands back to the coordinator.
struct FinishedTest {
  std::size_t sequence = 0;
  TestEntry entry;
  TestResult result;
  // Only when the body ran and its time is wanted: by --report-time or
  // --ensure-time, or by a JUnit file; writers show it only for the former.
  std::optional<Duration> exec_time{};
  std::string output{};  // captured bytes; empty when capture is off
};

// Why an ignored result was ignored, when it says: the reason runner::skip
// gave, else the entry's declared ignore message.
inline std::optional<std::string_view> ignore_reason(const TestEntry& entry,
                                                     const TestResult& result) {
  if (result.skipped_at_run_time) return result.message;
  return entry.ignore_message;
}

// The running totals of one run and every result reported so far: the one
// record of the run. Invariant at the end of a run that was not stopped
// early: passed + failed + ignored + measured == total.
struct RunTally {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::optional<Duration> exec_time{};   // set at the end of the run
  std::vector<FinishedTest> finished{};  // in completion order
};

struct ListingCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

// How a writer shows a run, besides where it writes and in which colours.
// Each writer reads the settings its format knows and ignores the rest.
struct WriterSettings {
  // Passed tests' output too: the successes block of the console, the
  // captured output of a passed test in JSON and JUnit.
  bool show_output = false;
  // A result's time, when the runner measured it.
  bool report_time = false;
  // Pretty console: tests run side by side, so results arrive in completion
  // order and a test's line is written whole when it finishes.
  bool parallel = false;
  // Pretty console: the limits whose colours a shown time takes.
  TimingOptions timing{};
};

// The events of a listing and of a run. A writer overrides those its format
// shows; the others do nothing.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;

  virtual void begin_listing() {}
  virtual void list_entry(const TestEntry& /*entry*/, std::string_view /*kind*/) {}
  virtual void end_listing(const ListingCounts& /*counts*/) {}

  virtual void begin_run(std::size_t /*test_count*/,
                         std::optional<std::uint64_t> /*shuffle_seed*/) {}
  virtual void test_started(const TestEntry& /*entry*/) {}
  // The test has been running for longer than `interval`.
  virtual void test_slow(const TestEntry& /*entry*/, Duration /*interval*/) {}
  // Called before the tally counts this result.
  virtual void test_finished(const FinishedTest& /*finished*/, const RunTally& /*tally*/) {}
  // Returns whether the run passed: whether the tally's `failed` is 0.
  virtual bool end_run(const RunTally& tally) { return tally.failed == 0; }
};

}  // namespace runner
