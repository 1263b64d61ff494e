/*
 * Keeps the shape of each option in one compile-time table whose row number equals the option's
 * enumerator value, so that finding an option is plain array indexing. Each row first pairs a
 * shape with its enumerator, which lets the compiler check the order. The shapes alone are then
 * copied into a second array, and the accessors hand out spans and references into it. The values
 * found on a command line are looked up by the same row number, so a scan has to use this same
 * order. Nothing here changes at run time, so the spans and references hold for the whole run.
 */
#include "runner/cli/option_table.hpp"

#include <array>

namespace runner {
namespace {

// The enumerator serves the compile-time order check alone; a shape does not say which option it
// belongs to.
struct Row {
  Option option;
  OptionShape shape;
};

// Continues a help text on a new line; the layout drops the indentation.
#define NEXT_LINE "\n            "

// The shape is filled by position, so the order of OptionShape's fields matters: its two
// neighbouring bools could trade places and this would still compile.
constexpr Row flag(Option option, std::string_view long_name, std::string_view help) {
  return {option, {std::nullopt, long_name, std::nullopt, false, false, help}};
}

constexpr Row valued(Option option, std::string_view long_name, std::string_view hint,
                     std::string_view help, bool repeatable = false) {
  return {option, {std::nullopt, long_name, hint, true, repeatable, help}};
}

// A new option needs an enumerator before Nocapture, a row at the same place and a higher count.
// With the count raised but the row forgotten, the last row is value-initialized and names
// enumerator 0, which the order check rejects. Two NEXT_LINE in a row only set paragraphs apart
// here, since a line without words gives no row in the help.
constexpr std::array<Row, 24> rows{{
    flag(Option::IncludeIgnored, "include-ignored", "Run ignored and not ignored tests"),
    flag(Option::Ignored, "ignored", "Run only ignored tests"),
    flag(Option::ForceRunInProcess, "force-run-in-process",
         "Run tests inside the runner's own process, even when the build ends the "
         "process at the first abort"),
    flag(Option::ExcludeShouldPanic, "exclude-should-panic",
         "Exclude tests that are marked as expecting an abort"),
    flag(Option::Test, "test", "Run tests and not benchmarks"),
    flag(Option::Bench, "bench", "Run benchmarks instead of tests"),
    flag(Option::List, "list", "List all tests and benchmarks"),
    flag(Option::FailFast, "fail-fast", "Don't start new tests after the first failure"),
    {Option::Help, {'h', "help", std::nullopt, false, false, "Display this message"}},
    valued(Option::Logfile, "logfile", "PATH", "Write logs to the specified file (deprecated)"),
    flag(Option::NoCapture, "no-capture",
         "don't capture stdout/stderr of each task, allow printing directly"),
    valued(Option::TestThreads, "test-threads", "n_threads",
           "Number of threads used for running tests in parallel"),
    valued(Option::Skip, "skip", "FILTER",
           "Skip tests whose names contain FILTER (this flag can be used multiple times)",
           /*repeatable=*/true),
    {Option::Quiet,
     {'q', "quiet", std::nullopt, false, false,
      "Display one character per test instead of one line. Alias to --format=terse"}},
    flag(Option::Exact, "exact", "Exactly match filters rather than by substring"),
    valued(Option::Color, "color", "auto|always|never",
           "Configure coloring of output:" NEXT_LINE
           "auto   = colorize if stdout is a tty and tests are run on serially (default);" NEXT_LINE
           "always = always colorize output;" NEXT_LINE "never  = never colorize output;"),
    valued(Option::Format, "format", "pretty|terse|json|junit",
           "Configure formatting of output:" NEXT_LINE "pretty = Print verbose output;" NEXT_LINE
           "terse  = Display one character per test;" NEXT_LINE
           "json   = Output a json document;" NEXT_LINE "junit  = Output a JUnit document"),
    flag(Option::ShowOutput, "show-output", "Show captured stdout of successful tests"),
    {Option::Unstable,
     {'Z', std::nullopt, "unstable-options", true, false,
      "Enable flags only accepted on the preview toolchain:" NEXT_LINE
      "unstable-options = Allow use of experimental features"}},
    flag(Option::ReportTime, "report-time",
         "Show execution time of each test." NEXT_LINE NEXT_LINE
         "Threshold values for colorized output can be configured via" NEXT_LINE
         "`QOR_TEST_TIME_UNIT`, `QOR_TEST_TIME_INTEGRATION` and" NEXT_LINE
         "`QOR_TEST_TIME_DOCTEST` environment variables." NEXT_LINE NEXT_LINE
         "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`." NEXT_LINE
         "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn "
         "time" NEXT_LINE "is 0.5 seconds, and the critical time is 2 seconds." NEXT_LINE NEXT_LINE
         "Not available for --format=terse"),
    flag(Option::EnsureTime, "ensure-time",
         "Treat excess of the test execution time limit as error." NEXT_LINE NEXT_LINE
         "Threshold values for this option can be configured via" NEXT_LINE
         "`QOR_TEST_TIME_UNIT`, `QOR_TEST_TIME_INTEGRATION` and" NEXT_LINE
         "`QOR_TEST_TIME_DOCTEST` environment variables." NEXT_LINE NEXT_LINE
         "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`." NEXT_LINE
             NEXT_LINE "`CRITICAL_TIME` here means the limit that should not be exceeded by test."),
    flag(Option::Shuffle, "shuffle", "Run tests in random order"),
    valued(Option::ShuffleSeed, "shuffle-seed", "SEED",
           "Run tests in random order; seed the random number generator with SEED"),
    // Hidden: accepted for old scripts, never listed in the help.
    flag(Option::Nocapture, "nocapture", "Deprecated, use `--no-capture`"),
}};

#undef NEXT_LINE

// The enumerators have no explicit values and so count up from 0: Skip, for example, is row 12.
constexpr std::size_t row_of(Option option) {
  return static_cast<std::size_t>(option);
}

// Swapped, missing and doubled rows all show up as a mismatch: with `test` and `bench` exchanged,
// row 4 would name Bench, which is 5.
constexpr bool rows_follow_the_enumeration() {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (row_of(rows[row].option) != row) return false;
  }
  return true;
}
static_assert(rows_follow_the_enumeration(), "each option must stand in the row it names");
// listed_options() cuts the table off at this row, so a row placed after it would silently vanish
// from the help.
static_assert(row_of(Option::Nocapture) + 1 == rows.size(), "the hidden option comes last");

// A span needs its shapes side by side, while in `rows` an enumerator stands between them. Being
// constexpr, the copy is ready before any static initializer runs.
constexpr std::array<OptionShape, rows.size()> options = [] {
  std::array<OptionShape, rows.size()> shapes{};
  for (std::size_t row = 0; row < rows.size(); ++row) shapes[row] = rows[row].shape;
  return shapes;
}();

}  // namespace

std::span<const OptionShape> parsed_options() {
  return options;
}

// Nocapture is row 23, so this keeps rows 0 to 22.
std::span<const OptionShape> listed_options() {
  return parsed_options().first(row_of(Option::Nocapture));
}

// The index is not checked: `option` must be one of the named enumerators.
const OptionShape& option_shape(Option option) {
  return options[row_of(option)];
}

// Needs a `scanned` with one entry per row of parsed_options(). The reference points into
// `scanned` and lives no longer than it does.
const std::vector<std::string>& occurrences(const ScannedArguments& scanned, Option option) {
  return scanned.values[row_of(option)];
}

}  // namespace runner
