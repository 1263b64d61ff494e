#include "runner/report/pretty.hpp"

#include "runner/report/console_text.hpp"

namespace runner {

std::string slow_test_line(const TestEntry& entry) {
  return "test " + std::string(entry.name) + " has been running for over 60 seconds\n";
}

PrettyWriter::PrettyWriter(OutputSink& out, std::unique_ptr<ColorDevice> color, bool parallel,
                           std::optional<TimingOptions> timing)
    : out_(out), color_(std::move(color)), parallel_(parallel), timing_(std::move(timing)) {}

void PrettyWriter::list_entry(const TestEntry& entry, std::string_view kind) {
  out_.write(std::string(entry.name) + ": " + std::string(kind) + "\n");
}

void PrettyWriter::end_listing(const ListingCounts& counts) {
  if (counts.tests + counts.benchmarks != 0) out_.write("\n");
  out_.write(listing_counts_line(counts));
}

void PrettyWriter::begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  out_.write(running_line(test_count, shuffle_seed));
}

void PrettyWriter::test_started(const TestEntry& entry) {
  if (!parallel_) out_.write(test_line_prefix(entry));
}

void PrettyWriter::test_slow(const TestEntry& entry) {
  out_.write(slow_test_line(entry));
}

void PrettyWriter::test_finished(const TestEntry& entry, const TestResult& result,
                                 std::optional<Duration> exec_time, std::string_view,
                                 const RunTally&) {
  if (parallel_) out_.write(test_line_prefix(entry));
  switch (result.kind) {
    case TestResult::Kind::Passed:
      write_colored(out_, color_.get(), kGreen, "ok");
      break;
    case TestResult::Kind::Failed:
    case TestResult::Kind::FailedWithMessage:
      write_colored(out_, color_.get(), kRed, "FAILED");
      break;
    case TestResult::Kind::Ignored:
      write_colored(out_, color_.get(), kYellow,
                    entry.ignore_message ? "ignored, " + std::string(*entry.ignore_message)
                                         : std::string("ignored"));
      break;
    case TestResult::Kind::Measured:
      out_.write("bench");
      break;
    case TestResult::Kind::TimeLimitExceeded:
      write_colored(out_, color_.get(), kRed, "FAILED (time limit exceeded)");
      break;
  }
  if (timing_ && exec_time) write_time_suffix(entry, *exec_time);
  out_.write("\n");
}

void PrettyWriter::write_time_suffix(const TestEntry& entry, Duration exec_time) {
  const std::string suffix = " <" + format_seconds(exec_time, 3) + "s>";
  const TimeLimits limits = timing_->limits_for(entry.test_type);
  if (exec_time >= limits.critical) {
    write_colored(out_, color_.get(), kRed, suffix);
  } else if (exec_time >= limits.warn) {
    write_colored(out_, color_.get(), kYellow, suffix);
  } else {
    out_.write(suffix);
  }
}

bool PrettyWriter::end_run(const RunTally& tally) {
  if (tally.show_output) write_results_block(out_, "successes", tally.successes);
  if (tally.failed != 0) {
    if (!tally.failures.empty()) write_results_block(out_, "failures", tally.failures);
    if (!tally.over_time.empty()) {
      write_results_block(out_, "failures (time limit exceeded)", tally.over_time);
    }
  }
  return write_summary(out_, color_.get(), tally);
}

}  // namespace runner
