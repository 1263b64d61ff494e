/*
 * Turns run events into console text on one sink, with colour going through an optional device. A
 * result line is built in pieces: the test's name, the coloured outcome, an optional time and the
 * newline. Whether tests run in parallel decides which event writes the name. The closing blocks
 * and summary are drawn from the tally, not from anything stored here.
 */
#include "runner/report/pretty.hpp"

#include "runner/report/console_text.hpp"

namespace runner {

PrettyWriter::PrettyWriter(OutputSink& out, std::unique_ptr<ColorDevice> color,
                           WriterSettings settings)
    : out_(out), color_(std::move(color)), settings_(settings) {}

void PrettyWriter::list_entry(const TestEntry& entry, std::string_view kind) {
  out_.write(listing_line(entry, kind));
}

void PrettyWriter::end_listing(const ListingCounts& counts) {
  // An empty listing gets no blank line before its counts.
  if (counts.tests + counts.benchmarks != 0) out_.write("\n");
  out_.write(listing_counts_line(counts));
}

void PrettyWriter::begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  out_.write(running_line(test_count, shuffle_seed));
}

void PrettyWriter::test_started(const TestEntry& entry) {
  // In a serial run the name shows while the test is still running, and test_finished completes
  // that line. Parallel tests would mix their unfinished lines, so there the name waits for the
  // result.
  if (!settings_.parallel) out_.write(test_line_prefix(entry));
}

void PrettyWriter::test_slow(const TestEntry& entry, Duration interval) {
  out_.write(slow_test_line(entry, interval));
}

void PrettyWriter::test_finished(const FinishedTest& finished, const RunTally&) {
  const TestEntry& entry = finished.entry;
  // Must stay the exact opposite of the condition in test_started, or names appear twice or not at
  // all.
  if (settings_.parallel) out_.write(test_line_prefix(entry));
  switch (finished.result.kind) {
    case TestResult::Kind::Passed:
      write_colored(out_, color_.get(), kGreen, "ok");
      break;
    case TestResult::Kind::Failed:
    case TestResult::Kind::FailedWithMessage:
      write_colored(out_, color_.get(), kRed, "FAILED");
      break;
    case TestResult::Kind::Ignored: {
      const auto reason = ignore_reason(entry, finished.result);
      write_colored(out_, color_.get(), kYellow,
                    reason ? "ignored, " + std::string(*reason) : std::string("ignored"));
      break;
    }
    case TestResult::Kind::Measured:
      out_.write("bench");
      break;
    case TestResult::Kind::TimeLimitExceeded:
      write_colored(out_, color_.get(), kRed, "FAILED (time limit exceeded)");
      break;
  }
  if (settings_.report_time && finished.exec_time) write_time_suffix(entry, *finished.exec_time);
  out_.write("\n");
}

void PrettyWriter::write_time_suffix(const TestEntry& entry, Duration exec_time) {
  const std::string suffix = " <" + fixed_seconds(exec_time, 3) + "s>";
  const TimeLimits limits = settings_.timing.limits_for(entry.test_type);
  // Both bounds are inclusive and the critical one is tried first: with limits of 60 s and 120 s,
  // 59 s stays plain, 60 s is yellow and 120 s is red.
  if (exec_time >= limits.critical) {
    write_colored(out_, color_.get(), kRed, suffix);
  } else if (exec_time >= limits.warn) {
    write_colored(out_, color_.get(), kYellow, suffix);
  } else {
    out_.write(suffix);
  }
}

bool PrettyWriter::end_run(const RunTally& tally) {
  if (settings_.show_output) write_results_block(out_, "successes", results_of(tally, is_success));
  // Ordinary failures and exceeded time limits go under separate headings, each left out when it
  // has no entries.
  if (tally.failed != 0) {
    const auto failures = results_of(tally, is_plain_failure);
    if (!failures.empty()) write_results_block(out_, "failures", failures);
    const auto over_time = results_of(tally, is_over_time);
    if (!over_time.empty()) write_results_block(out_, "failures (time limit exceeded)", over_time);
  }
  return write_summary(out_, color_.get(), tally);
}

}  // namespace runner
