/*
 * Turns the end of a test body into the test's result, in steps that share no state. One function
 * folds the failures of all threads into a single outcome, the next weighs that outcome against
 * the expected failure and the time limit, and the last can still turn a pass into a failure.
 */
#include "runner/exec/body_outcome.hpp"

#include "runner/base/quoted.hpp"

namespace runner {
namespace {

std::string did_not_fail_message(const TestEntry& entry) {
  std::string text = "test did not panic as expected";
  if (!entry.source_path.empty()) {
    text += " at " + std::string(entry.source_path) + ":" + std::to_string(entry.start_line) + ":" +
            std::to_string(entry.start_col);
  }
  return text;
}

// The expected text may stand anywhere in the message: `out of range` accepts `index 7 out of
// range`, and an empty text accepts any message.
TestResult judge_expectation(const TestEntry& entry, const BodyOutcome& outcome) {
  const ExpectedFailure& expected = entry.expected_failure;
  switch (expected.kind) {
    case ExpectedFailure::Kind::None:
      return outcome.failed ? TestResult::failed() : TestResult::passed();
    case ExpectedFailure::Kind::AnyFailure:
      return outcome.failed ? TestResult::passed()
                            : TestResult::failed_with_message(did_not_fail_message(entry));
    case ExpectedFailure::Kind::FailureContaining:
      break;
  }
  if (!outcome.failed) return TestResult::failed_with_message(did_not_fail_message(entry));
  if (!outcome.message) {
    return TestResult::failed_with_message(
        "expected panic with string value,\n found non-string value: `" + outcome.type_name +
        "`\n     expected substring: " + quote_literal(expected.text));
  }
  if (outcome.message->find(expected.text) != std::string::npos) return TestResult::passed();
  return TestResult::failed_with_message(
      "panic did not contain expected string\n      panic message: " +
      quote_literal(*outcome.message) + "\n expected substring: " + quote_literal(expected.text));
}

}  // namespace

BodyOutcome with_recorded_failures(BodyOutcome body, RecordedFailures recorded) {
  // The body went on after its first recorded failure, but failed there
  // first: a test expected to fail is judged by that message.
  if (recorded.first_failure) return {true, std::move(*recorded.first_failure), {}};
  // A spawned thread's failure also replaces a skip, whose reason is then lost.
  if (body.failed || !recorded.spawned_failure) return body;
  return std::move(*recorded.spawned_failure);
}

// The skip is handled first because a skipped body has not failed and would otherwise break an
// expected failure. The time limit applies to passes alone, so a failure keeps its own message;
// taking exactly the critical time already exceeds it.
TestResult judge_outcome(const TestEntry& entry, const BodyOutcome& outcome,
                         const std::optional<TimingOptions>& timing,
                         std::optional<Duration> elapsed) {
  if (outcome.skip_reason) return TestResult::skipped(*outcome.skip_reason);
  TestResult result = judge_expectation(entry, outcome);
  if (result.kind == TestResult::Kind::Passed && timing && timing->error_on_excess && elapsed &&
      *elapsed >= timing->limits_for(entry.test_type).critical) {
    return TestResult::time_limit_exceeded();
  }
  return result;
}

// A result other than a pass is kept, so an earlier failure message is not overwritten.
TestResult apply_join_rule(TestResult result, bool thread_ended_normally) {
  if (!thread_ended_normally && result.kind == TestResult::Kind::Passed) {
    return TestResult::failed_with_message("panicked after reporting success");
  }
  return result;
}

}  // namespace runner
