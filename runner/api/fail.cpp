#include "runner/fail.hpp"

#include <utility>

#include "runner/exec/failure_text.hpp"
#include "runner/exec/late_failure.hpp"
#include "runner/exec/running_test.hpp"

namespace runner {

void fail(std::string message, SourceLocation location) {
  write_failure_text(message, format_location(location));
  throw FailureException(std::move(message));
}

void record_failure(std::string message, SourceLocation location) {
  write_failure_text(message, format_location(location));
  const auto test = current_test_state();
  if (!test) {
    // No test to fail: the text went to standard error, and the run fails.
    note_late_failure();
    return;
  }
  if (!test->note_recorded_failure(std::move(message))) report_late_failure(*test);
}

}  // namespace runner
