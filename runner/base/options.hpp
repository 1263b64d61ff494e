// The settings of one run, with the defaults of an ordinary run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/registry.hpp"

namespace runner {

using Duration = std::chrono::nanoseconds;

enum class IgnoredMode { Include, Exclude, Only };
enum class ColorMode { Auto, Always, Never };
enum class ReportFormat { Pretty, Terse, Json, Junit };
// What a failure text carries after its message: the note saying how to get
// a stack trace (once a run), or the trace itself.
enum class BacktraceMode { Off, Short, Full };

// A report written to a file beside the console, and the variable that
// named it (for messages).
struct ReportFile {
  std::string variable;
  std::string path;

  bool operator==(const ReportFile&) const = default;
};

// Invariant: warn <= critical.
struct TimeLimits {
  Duration warn;
  Duration critical;

  bool operator==(const TimeLimits&) const = default;
};

struct TimingOptions {
  bool error_on_excess = false;
  TimeLimits unit_limits{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeLimits integration_limits{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeLimits doctest_limits{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  // The limits for a test of `type`; a test of no known kind gets 60 s and
  // 120 s.
  TimeLimits limits_for(TestType type) const;

  bool operator==(const TimingOptions&) const = default;
};

// One part of a run split across processes: the tests at positions `index`,
// `index + total`, ... of the selection. Invariant: index < total. Both are
// 64 bits wide whatever the width of std::size_t, as the engine may give any
// such number.
struct Shard {
  std::uint64_t total = 1;
  std::uint64_t index = 0;

  bool operator==(const Shard&) const = default;
};

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters{};
  bool exact = false;
  bool force_run_in_process = false;  // accepted; bodies always run in process
  bool exclude_should_panic = false;
  IgnoredMode ignored_mode = IgnoredMode::Exclude;
  bool run_tests = true;
  bool run_benchmarks = false;
  std::optional<std::string> logfile{};
  bool no_capture = false;
  ColorMode color = ColorMode::Auto;
  bool no_color = false;  // NO_COLOR asks for plain text (see ColorMode::Auto)
  ReportFormat format = ReportFormat::Pretty;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed{};
  // At least 1 when present: from the command line, else QOR_TEST_THREADS.
  std::optional<std::size_t> test_threads{};
  std::vector<std::string> skip{};
  std::optional<TimingOptions> timing{};
  bool fail_fast = false;
  bool show_output = false;
  BacktraceMode backtrace = BacktraceMode::Off;
  // The stack size asked for each test thread, in bytes; the test threads
  // apply their default and their smallest size.
  std::optional<std::size_t> min_stack{};
  // Set by an engine that runs the program: the part of the selection to
  // run, a file to create (or touch) before running to say sharding is
  // understood, and a file that exists only while the run has not ended
  // normally.
  std::optional<Shard> shard{};
  std::optional<std::string> shard_status_file{};
  std::optional<std::string> premature_exit_file{};
  std::optional<ReportFile> junit_file{};
  std::optional<ReportFile> json_file{};

  bool operator==(const RunOptions&) const = default;
};

}  // namespace runner
