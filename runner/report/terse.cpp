/*
 * Prints a run as it happens: one coloured character for each result that is not a failure, a full
 * line for each that is. test_finished drives two counts, results written in the run and
 * characters on the current line. begin_run must come first, because the progress markers and the
 * closing ignore message read the total it stores.
 */
#include "runner/report/terse.hpp"

#include <algorithm>

#include "runner/report/console_text.hpp"

namespace runner {

TerseWriter::TerseWriter(OutputSink& out, std::unique_ptr<ColorDevice> color,
                         WriterSettings settings)
    : out_(out), color_(std::move(color)), show_output_(settings.show_output) {}

void TerseWriter::list_entry(const TestEntry& entry, std::string_view kind) {
  out_.write(listing_line(entry, kind));
}

void TerseWriter::begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  run_total_ = test_count;
  out_.write(running_line(test_count, shuffle_seed));
}

void TerseWriter::test_slow(const TestEntry& entry, Duration interval) {
  out_.write(slow_test_line(entry, interval));
}

// Ends the current line with the count so far: 87 results out of 200 give " 87/200". Resetting the
// fill keeps a failure right after a full line from writing a second marker.
void TerseWriter::write_progress_marker() {
  out_.write(" " + std::to_string(results_written_) + "/" + std::to_string(run_total_) + "\n");
  line_fill_ = 0;
}

void TerseWriter::write_short_result(unsigned color, std::string_view mark) {
  write_colored(out_, color_.get(), color, mark);
  ++results_written_;
  ++line_fill_;
  if (line_fill_ == kResultsPerLine) write_progress_marker();
}

void TerseWriter::test_finished(const FinishedTest& finished, const RunTally&) {
  switch (finished.result.kind) {
    case TestResult::Kind::Passed:
      write_short_result(kGreen, ".");
      return;
    case TestResult::Kind::Ignored:
      write_short_result(kYellow, "i");
      return;
    case TestResult::Kind::Measured:
      write_short_result(kGreen, "b");
      return;
    case TestResult::Kind::Failed:
    case TestResult::Kind::FailedWithMessage:
    case TestResult::Kind::TimeLimitExceeded:
      break;
  }
  // Closes a part-filled line before the failure is counted: three dots in a run of ten end with "
  // 3/10", and the next marker includes the failure.
  if (line_fill_ != 0) write_progress_marker();
  ++results_written_;
  out_.write(std::string(finished.entry.name) + " --- ");
  write_colored(out_, color_.get(), kRed, "FAILED");
  out_.write("\n");
}

bool TerseWriter::end_run(const RunTally& tally) {
  if (show_output_) write_results_block(out_, "successes", results_of(tally, is_success));
  if (tally.failed != 0) write_results_block(out_, "failures", results_of(tally, is_plain_failure));
  const bool ok = write_summary(out_, color_.get(), tally);
  const auto ignored =
      std::find_if(tally.finished.begin(), tally.finished.end(), [](const FinishedTest& finished) {
        return finished.result.kind == TestResult::Kind::Ignored;
      });
  // Only a run of a single, ignored test prints its reason; the end() check guards the dereference
  // below.
  if (run_total_ == 1 && tally.ignored == 1 && ignored != tally.finished.end()) {
    if (const auto reason = ignore_reason(ignored->entry, ignored->result)) {
      out_.write("test: " + std::string(ignored->entry.name) +
                 ", ignore_message: " + std::string(*reason) + "\n\n");
    }
  }
  return ok;
}

}  // namespace runner
