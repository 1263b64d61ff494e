// The runner's command line: arguments and a few environment variables become
// the settings of one run, or the help text, or a one-line refusal.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "runner/options.hpp"
#include "runner/output_sink.hpp"

namespace runner {

// Environment variables read while the command line is parsed.
inline constexpr const char* preview_variable = "QOR_TEST_PREVIEW";
inline constexpr const char* nocapture_variable = "QOR_TEST_NOCAPTURE";
inline constexpr const char* shuffle_variable = "QOR_TEST_SHUFFLE";
inline constexpr const char* shuffle_seed_variable = "QOR_TEST_SHUFFLE_SEED";
inline constexpr const char* unit_time_variable = "QOR_TEST_TIME_UNIT";
inline constexpr const char* integration_time_variable = "QOR_TEST_TIME_INTEGRATION";
inline constexpr const char* doctest_time_variable = "QOR_TEST_TIME_DOCTEST";

struct ParseOutcome {
  enum class Kind { Run, HelpShown, Failed } kind;
  RunOptions options;   // filled for Run; defaults otherwise
  std::string message;  // Failed only: one line, without the "error: " lead-in
};

// Parses `arguments` (arguments[0] is the program name as invoked) together
// with the environment. Writes the help text to standard output when asked,
// and the deprecation warning for `--logfile` to standard error. Malformed
// shuffle-seed or time-threshold variables stop the process (fatal_stop).
ParseOutcome parse_run_options(std::span<const std::string> arguments);

// The same, with the help text written to `out` and the warning to `err`.
ParseOutcome parse_run_options(std::span<const std::string> arguments, OutputSink& out,
                               OutputSink& err);

// Reads a time-threshold variable's value "WARN,CRITICAL" (milliseconds).
// Gives the limits, or the message with which the process has to stop.
std::variant<TimeLimits, std::string> parse_time_limits(std::string_view variable,
                                                        std::string_view value);

}  // namespace runner
