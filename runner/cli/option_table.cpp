#include "runner/cli/option_table.hpp"

#include <array>

namespace runner {
namespace {

// Continues a help text on a new line; the layout drops the indentation.
#define NEXT_LINE "\n            "

constexpr OptionSpec flag(std::string_view long_name, std::string_view help) {
  return {std::nullopt, long_name, std::nullopt, false, false, help};
}

constexpr OptionSpec valued(std::string_view long_name, std::string_view hint,
                            std::string_view help, bool repeatable = false) {
  return {std::nullopt, long_name, hint, true, repeatable, help};
}

constexpr std::array<OptionSpec, 24> options{{
    flag("include-ignored", "Run ignored and not ignored tests"),
    flag("ignored", "Run only ignored tests"),
    flag("force-run-in-process",
         "Run tests inside the runner's own process, even when the build ends the "
         "process at the first abort"),
    flag("exclude-should-panic", "Exclude tests that are marked as expecting an abort"),
    flag("test", "Run tests and not benchmarks"),
    flag("bench", "Run benchmarks instead of tests"),
    flag("list", "List all tests and benchmarks"),
    flag("fail-fast", "Don't start new tests after the first failure"),
    {'h', "help", std::nullopt, false, false, "Display this message"},
    valued("logfile", "PATH", "Write logs to the specified file (deprecated)"),
    flag("no-capture", "don't capture stdout/stderr of each task, allow printing directly"),
    valued("test-threads", "n_threads", "Number of threads used for running tests in parallel"),
    valued("skip", "FILTER",
           "Skip tests whose names contain FILTER (this flag can be used multiple times)",
           /*repeatable=*/true),
    {'q', "quiet", std::nullopt, false, false,
     "Display one character per test instead of one line. Alias to --format=terse"},
    flag("exact", "Exactly match filters rather than by substring"),
    valued("color", "auto|always|never",
           "Configure coloring of output:" NEXT_LINE
           "auto   = colorize if stdout is a tty and tests are run on serially (default);" NEXT_LINE
           "always = always colorize output;" NEXT_LINE "never  = never colorize output;"),
    valued("format", "pretty|terse|json|junit",
           "Configure formatting of output:" NEXT_LINE "pretty = Print verbose output;" NEXT_LINE
           "terse  = Display one character per test;" NEXT_LINE
           "json   = Output a json document;" NEXT_LINE "junit  = Output a JUnit document"),
    flag("show-output", "Show captured stdout of successful tests"),
    {'Z', std::nullopt, "unstable-options", true, false,
     "Enable flags only accepted on the preview toolchain:" NEXT_LINE
     "unstable-options = Allow use of experimental features"},
    flag("report-time",
         "Show execution time of each test." NEXT_LINE NEXT_LINE
         "Threshold values for colorized output can be configured via" NEXT_LINE
         "`QOR_TEST_TIME_UNIT`, `QOR_TEST_TIME_INTEGRATION` and" NEXT_LINE
         "`QOR_TEST_TIME_DOCTEST` environment variables." NEXT_LINE NEXT_LINE
         "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`." NEXT_LINE
         "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn "
         "time" NEXT_LINE "is 0.5 seconds, and the critical time is 2 seconds." NEXT_LINE NEXT_LINE
         "Not available for --format=terse"),
    flag("ensure-time",
         "Treat excess of the test execution time limit as error." NEXT_LINE NEXT_LINE
         "Threshold values for this option can be configured via" NEXT_LINE
         "`QOR_TEST_TIME_UNIT`, `QOR_TEST_TIME_INTEGRATION` and" NEXT_LINE
         "`QOR_TEST_TIME_DOCTEST` environment variables." NEXT_LINE NEXT_LINE
         "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`." NEXT_LINE
             NEXT_LINE "`CRITICAL_TIME` here means the limit that should not be exceeded by test."),
    flag("shuffle", "Run tests in random order"),
    valued("shuffle-seed", "SEED",
           "Run tests in random order; seed the random number generator with SEED"),
    // Hidden: accepted for old scripts, never listed in the help.
    flag("nocapture", "Deprecated, use `--no-capture`"),
}};

#undef NEXT_LINE

}  // namespace

std::span<const OptionSpec> parsed_options() {
  return options;
}

std::span<const OptionSpec> listed_options() {
  return parsed_options().first(options.size() - 1);
}

std::string display_name(const OptionSpec& option) {
  if (option.long_name) return std::string(*option.long_name);
  return std::string(1, option.short_name.value_or('?'));
}

}  // namespace runner
