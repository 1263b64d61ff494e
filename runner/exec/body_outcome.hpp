// How the end of a body becomes a result.
#pragma once

#include <optional>
#include <string>

#include "runner/base/options.hpp"
#include "runner/registry.hpp"

namespace runner {

// How a body ended.
struct BodyOutcome {
  bool failed = false;
  // The failure's message; none when the failure carried something other than
  // text (a non-standard exception), which is then named by `type_name`.
  std::optional<std::string> message{};
  std::string type_name{};
  // The reason the body gave to runner::skip; never with a failure.
  std::optional<std::string> skip_reason{};
};

// What the threads of a test recorded besides how its body ended.
struct RecordedFailures {
  std::optional<std::string> first_failure{};    // the first message of record_failure
  std::optional<BodyOutcome> spawned_failure{};  // the first failure of a spawned thread
};

// How the test ended, all its threads taken together: the first recorded
// failure, else the body's own failure, else a spawned thread's failure, else
// the body's end (a return or a skip).
BodyOutcome with_recorded_failures(BodyOutcome body, RecordedFailures recorded);

// Ignored for a body that skipped, whatever its expected failure; else the
// result for `entry` by its expected failure; then, for a passed test
// that took at least its critical time while time limits are enforced,
// time_limit_exceeded.
TestResult judge_outcome(const TestEntry& entry, const BodyOutcome& outcome,
                         const std::optional<TimingOptions>& timing,
                         std::optional<Duration> elapsed);

// A passed result becomes failed when the test's thread ended abnormally
// after reporting it.
TestResult apply_join_rule(TestResult result, bool thread_ended_normally);

}  // namespace runner
