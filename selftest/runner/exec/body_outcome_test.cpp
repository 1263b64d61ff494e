/*
 * Checks how the end of a test body becomes a verdict. with_recorded_failures merges what the body
 * did with failures recorded apart from it, judge_outcome weighs an outcome against the entry's
 * expectation and time limits, and apply_join_rule can still turn a pass into a failure when the
 * thread ended abnormally. The tests feed these functions hand-made outcomes, so no test body runs
 * here.
 */
#include "runner/exec/body_outcome.hpp"

#include <gtest/gtest.h>

namespace {

using runner::BodyOutcome;
using runner::ExpectedFailure;
using runner::TestEntry;
using runner::TestResult;
using Kind = TestResult::Kind;

// The position 7:4 and the default path reappear in the expected messages below, so they have to
// change together.
TestEntry entry_expecting(ExpectedFailure expected, std::string_view path = "src/t.cpp") {
  return TestEntry{.name = "t",
                   .source_path = path,
                   .start_line = 7,
                   .start_col = 4,
                   .expected_failure = expected};
}

const BodyOutcome kReturned{};
const BodyOutcome kFailedBoom{true, "it went boom", {}};
const BodyOutcome kFailedQuote{true, "say \"hi\"\\", {}};
// No message but a type name: a failure whose value is not text. It satisfies an expectation of
// any failure, yet fails one that asks for a substring.
const BodyOutcome kFailedNonText{true, std::nullopt, "int"};
const BodyOutcome kSkipped{false, std::nullopt, {}, "no tool"};

constexpr ExpectedFailure kNone{};
constexpr ExpectedFailure kAny{ExpectedFailure::Kind::AnyFailure};
constexpr ExpectedFailure kBoom{ExpectedFailure::Kind::FailureContaining, "boom"};
constexpr ExpectedFailure kBang{ExpectedFailure::Kind::FailureContaining, "bang"};

struct Case {
  ExpectedFailure expected;
  BodyOutcome outcome;
  Kind kind;
  std::string message;
};

TEST(JudgeOutcome, FollowsTheExpectationTable) {
  // A plain pass or failure leaves the message empty; a mismatch with the expectation brings its
  // own text. That text shows the panic message in quotes, and each quote or backslash inside it
  // gains a backslash, which kFailedQuote covers.
  const Case cases[] = {
      {kNone, kReturned, Kind::Passed, ""},
      {kNone, kFailedBoom, Kind::Failed, ""},
      {kAny, kReturned, Kind::FailedWithMessage, "test did not panic as expected at src/t.cpp:7:4"},
      {kAny, kFailedBoom, Kind::Passed, ""},
      {kAny, kFailedNonText, Kind::Passed, ""},
      {kBoom, kReturned, Kind::FailedWithMessage,
       "test did not panic as expected at src/t.cpp:7:4"},
      {kBoom, kFailedBoom, Kind::Passed, ""},
      {kBang, kFailedBoom, Kind::FailedWithMessage,
       "panic did not contain expected string\n      panic message: \"it went boom\"\n "
       "expected substring: \"bang\""},
      {kBang, kFailedQuote, Kind::FailedWithMessage,
       "panic did not contain expected string\n      panic message: \"say \\\"hi\\\"\\\\\"\n "
       "expected substring: \"bang\""},
      {kBoom, kFailedNonText, Kind::FailedWithMessage,
       "expected panic with string value,\n found non-string value: `int`\n     expected "
       "substring: \"boom\""},
  };
  for (const auto& c : cases) {
    const TestResult result = runner::judge_outcome(entry_expecting(c.expected), c.outcome, {}, {});
    EXPECT_EQ(result.kind, c.kind) << c.message;
    EXPECT_EQ(result.message, c.message);
  }
}

TEST(JudgeOutcome, LeavesOutThePositionWithoutASourcePath) {
  const auto result = runner::judge_outcome(entry_expecting(kAny, ""), kReturned, {}, {});
  EXPECT_EQ(result.message, "test did not panic as expected");
}

TEST(JudgeOutcome, OnlyAPassedTestAtItsCriticalTimeExceedsTheLimit) {
  using std::chrono::milliseconds;
  runner::TimingOptions enforced;
  enforced.error_on_excess = true;  // unit limits: 50 ms / 100 ms
  runner::TimingOptions reported = enforced;
  reported.error_on_excess = false;
  const TestEntry unit{.name = "t", .test_type = runner::TestType::Unit};

  // The critical limit is inclusive: 100 ms exceeds it while 99 ms passes, although that is
  // already beyond the 50 ms limit.
  EXPECT_EQ(runner::judge_outcome(unit, kReturned, enforced, milliseconds(100)).kind,
            Kind::TimeLimitExceeded);
  EXPECT_EQ(runner::judge_outcome(unit, kReturned, enforced, milliseconds(99)).kind, Kind::Passed);
  EXPECT_EQ(runner::judge_outcome(unit, kReturned, reported, milliseconds(500)).kind, Kind::Passed);
  // A failure stays a plain failure however long it took, so the time limit does not hide it.
  EXPECT_EQ(runner::judge_outcome(unit, kFailedBoom, enforced, milliseconds(500)).kind,
            Kind::Failed);
  // A test of unknown type has a limit of its own: it passes at 119,999 ms and exceeds at 120,000
  // ms.
  const TestEntry unknown{.name = "t", .test_type = runner::TestType::Unknown};
  EXPECT_EQ(runner::judge_outcome(unknown, kReturned, enforced, milliseconds(119'999)).kind,
            Kind::Passed);
  EXPECT_EQ(runner::judge_outcome(unknown, kReturned, enforced, milliseconds(120'000)).kind,
            Kind::TimeLimitExceeded);
}

struct CombineCase {
  const char* label;
  BodyOutcome body;
  runner::RecordedFailures recorded;
  BodyOutcome expected;
};

// Precedence runs from the recorded failure through an aborted body to a spawned thread's failure.
// A skip ranks below both recorded kinds: with "first" recorded, a skipped body ends as failed and
// its skip reason is gone.
TEST(WithRecordedFailures, TheFirstRecordedFailureThenTheBodyThenASpawnedThread) {
  const BodyOutcome spawned{true, "spawned", {}};
  const CombineCase cases[] = {
      {"nothing recorded", kReturned, {}, kReturned},
      {"body aborted", kFailedBoom, {}, kFailedBoom},
      {"recorded, body returned", kReturned, {"first", std::nullopt}, {true, "first", {}}},
      {"recorded, body aborted", kFailedBoom, {"first", std::nullopt}, {true, "first", {}}},
      {"recorded and spawned", kReturned, {"first", spawned}, {true, "first", {}}},
      {"spawned, body returned", kReturned, {std::nullopt, spawned}, spawned},
      {"spawned, body aborted", kFailedNonText, {std::nullopt, spawned}, kFailedNonText},
      {"body skipped", kSkipped, {}, kSkipped},
      {"recorded, body skipped", kSkipped, {"first", std::nullopt}, {true, "first", {}}},
      {"spawned, body skipped", kSkipped, {std::nullopt, spawned}, spawned},
  };
  for (const auto& c : cases) {
    const BodyOutcome outcome = runner::with_recorded_failures(c.body, c.recorded);
    EXPECT_EQ(outcome.failed, c.expected.failed) << c.label;
    EXPECT_EQ(outcome.message, c.expected.message) << c.label;
    EXPECT_EQ(outcome.type_name, c.expected.type_name) << c.label;
    EXPECT_EQ(outcome.skip_reason, c.expected.skip_reason) << c.label;
  }
}

TEST(JudgeOutcome, ASkippedBodyIsIgnoredWithItsReasonWhateverItExpected) {
  // A skip is settled before the expectation is looked at: kAny and kBoom would otherwise fail
  // here, since nothing aborted.
  for (const ExpectedFailure& expected : {kNone, kAny, kBoom}) {
    const TestResult result = runner::judge_outcome(entry_expecting(expected), kSkipped, {}, {});
    EXPECT_EQ(result.kind, Kind::Ignored);
    EXPECT_TRUE(result.skipped_at_run_time);
    EXPECT_EQ(result.message, "no tool");
  }
}

TEST(JudgeOutcome, ARecordedFailureIsWhatAnExpectedFailureIsJudgedBy) {
  // Merges first and judges second, as the expectation has to see the merged outcome. With kBoom
  // and a body that returned, the recorded "it went boom" contains the substring, so the test
  // passes.
  const auto judged = [](ExpectedFailure expected, BodyOutcome body) {
    return runner::judge_outcome(entry_expecting(expected),
                                 runner::with_recorded_failures(body, {"it went boom", {}}), {},
                                 {});
  };
  EXPECT_EQ(judged(kNone, kReturned).kind, Kind::Failed);
  EXPECT_EQ(judged(kAny, kReturned).kind, Kind::Passed);
  EXPECT_EQ(judged(kBoom, kReturned).kind, Kind::Passed);
  // The later abort does not count: "bang" is not what failed first.
  EXPECT_EQ(judged(kBang, {true, "bang", {}}).kind, Kind::FailedWithMessage);
}

TEST(ApplyJoinRule, FailsOnlyAPassedTestWhoseThreadEndedAbnormally) {
  // The flag tells whether the thread ended normally. Only a pass is overridden; an earlier
  // failure keeps its kind and is not replaced by the late one.
  EXPECT_EQ(runner::apply_join_rule(TestResult::passed(), true).kind, Kind::Passed);
  const auto late = runner::apply_join_rule(TestResult::passed(), false);
  EXPECT_EQ(late.kind, Kind::FailedWithMessage);
  EXPECT_EQ(late.message, "panicked after reporting success");
  EXPECT_EQ(runner::apply_join_rule(TestResult::failed(), false).kind, Kind::Failed);
}

}  // namespace
