// The registry record of one test and the outcome the runner records for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// The kind of a test: selects its time thresholds and its JUnit class name.
enum class TestType { Unit, Integration, Doctest, Unknown };

// What the runner expects of a body: to return, to abort, or to abort with a
// message that contains `text`.
struct ExpectedFailure {
  enum class Kind { None, AnyAbort, AbortContaining };
  Kind kind = Kind::None;
  std::string_view text{};  // only for AbortContaining

  constexpr bool is_none() const { return kind == Kind::None; }
};

// One registered test. Registries are constant data: every text is a view of
// a literal that lives as long as the process.
struct TestEntry {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message{};
  std::string_view source_path{};
  // Position of the name in `source_path`, counted from 1; `end_col` is the
  // column just past the name's last character.
  unsigned start_line = 0;
  unsigned start_col = 0;
  unsigned end_line = 0;
  unsigned end_col = 0;
  ExpectedFailure expected_failure{};
  bool compile_fail = false;
  bool no_run = false;
  TestType test_type = TestType::Unit;
  // Passes by returning, fails by aborting (runner::fail or any exception).
  void (*body)() = nullptr;
};

// Samples of a measured benchmark, in nanoseconds per iteration.
struct BenchSamples {
  double median_ns = 0;
  double deviation_ns = 0;
  double sum_ns = 0;
  std::uint64_t mib_per_second = 0;
};

// The outcome of one test.
struct TestResult {
  enum class Kind { Passed, Failed, FailedWithMessage, Ignored, Measured, TimeLimitExceeded };
  Kind kind = Kind::Passed;
  // FailedWithMessage: the message; Ignored by runner::skip: its reason.
  std::string message{};
  BenchSamples bench{};  // Measured only
  // Ignored only: by runner::skip while the body ran, not declared ignored.
  bool skipped_at_run_time = false;

  static TestResult passed() { return {Kind::Passed}; }
  static TestResult failed() { return {Kind::Failed}; }
  static TestResult failed_with_message(std::string text) {
    return {Kind::FailedWithMessage, std::move(text)};
  }
  static TestResult ignored() { return {Kind::Ignored}; }
  static TestResult skipped(std::string reason) {
    return {Kind::Ignored, std::move(reason), {}, true};
  }
  static TestResult time_limit_exceeded() { return {Kind::TimeLimitExceeded}; }

  bool is_failure() const {
    return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
           kind == Kind::TimeLimitExceeded;
  }
};

}  // namespace runner
