// The runner's command line: scanning, derivation of the settings, decimal
// numbers, threshold variables and the help text.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "runner/base/decimal.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/cli/derive_run_options.hpp"
#include "runner/cli/help_text.hpp"
#include "runner/cli/option_table.hpp"
#include "runner/cli/time_limits.hpp"
#include "runner/exec/engine_files.hpp"

namespace {

using runner::ColorMode;
using runner::IgnoredMode;
using runner::ParseOutcome;
using runner::ReportFormat;
using runner::RunOptions;
using std::chrono::milliseconds;

// Passed as argv[0] by most tests here. The usage line of the help prints it, so the golden file
// and the usage check further down both contain this spelling and have to change along with it.
constexpr const char* program = "auto_pick_integration";

using Environment = std::vector<std::pair<const char*, std::string>>;

// The variables of `env`; every other one is unset.
runner::EnvLookup lookup_in(Environment env) {
  // The closure owns the values but keeps the names as bare pointers, so a name must outlive the
  // lookup. The string literals and variable constants used in the cases do.
  return runner::EnvLookup([env = std::move(env)](const char* name) -> std::optional<std::string> {
    for (const auto& [key, value] : env) {
      // Wrapping the key makes this a comparison of characters; two `const char*` would compare by
      // address. If a name is listed twice, the first entry wins.
      if (std::string_view(key) == name) return value;
    }
    // Unset is a different answer from an entry whose value is the empty string. Cases such as the
    // capture variable set to "" depend on that difference.
    return std::nullopt;
  });
}

// For the tests that call the parser directly with sinks of their own and so bypass `parse`.
const runner::EnvLookup no_variables = lookup_in({});

// The result of one parse together with everything it wrote to the two sinks, so that a test can
// also check that nothing was written.
struct Parsed {
  ParseOutcome outcome;
  std::string out;
  std::string err;
};

// The program name goes in front, so the first entry of `arguments` is argument 1. That is why a
// bad byte in the second entry is reported as "argument 2".
Parsed parse(const std::vector<std::string>& arguments, const runner::EnvLookup& env) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  runner::StringSink out;
  runner::StringSink err;
  // Has to run before the return statement, which moves the collected text out of both sinks.
  ParseOutcome outcome = runner::parse_run_options(argv, env, out, err);
  return {std::move(outcome), std::move(out.text), std::move(err.text)};
}

// Takes plain pairs in place of a lookup. With `env` left out, the lookup reports every variable
// as unset.
Parsed parse(const std::vector<std::string>& arguments, const Environment& env = {}) {
  return parse(arguments, lookup_in(env));
}

// Labels a case in failure output: arguments {"--list", "x"} with the variable A set to 1 give
// "A=1 [ --list x ]", and no arguments at all give "[ ]". Arguments are not quoted, so one holding
// a blank looks like two.
std::string describe(const std::vector<std::string>& arguments, const Environment& env) {
  std::string text;
  for (const auto& [name, value] : env) text += std::string(name) + "=" + value + " ";
  text += "[";
  for (const auto& argument : arguments) text += " " + argument;
  return text + " ]";
}

// Binary mode keeps line ends exactly as stored, which a byte-for-byte comparison needs. A file
// that cannot be opened raises no error here but gives an empty string, so the caller has to check
// for that.
std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Stands in for an output that is already closed: the first write throws, so a test can see
// whether the parser passes the error on or swallows it.
class FailingSink final : public runner::OutputSink {
 public:
  void write(std::string_view) override {
    // The text of the exception begins with "write", followed by the system's wording for EPIPE.
    // Tests therefore compare just the beginning of a message built from it.
    throw std::system_error(EPIPE, std::generic_category(), "write");
  }
};

// ---- decimal numbers ----

struct DecimalCase {
  // Handed to the parser as it stands, surrounding blanks included, because blanks count as bad
  // digits.
  std::string text;
  // Empty when the text must be refused.
  std::optional<std::uint64_t> value;
  // Must be "" for an accepted text; the test compares it on success too.
  std::string reason;
};

// These three reasons also turn up in parentheses inside the messages for --test-threads and
// --shuffle-seed below, where they are written out in full.
constexpr const char* empty_text = "cannot parse integer from empty string";
constexpr const char* bad_digit = "invalid digit found in string";
constexpr const char* too_large = "number too large to fit in target type";

// Reading goes from left to right and stops at the first fault, so the order of faults decides the
// reason. In "x99999999999999999999" the letter comes first and gives the bad digit; in
// "99999999999999999999x" the twentieth digit already exceeds 18446744073709551615, so the x is
// not reached.
TEST(ParseDecimal, AcceptsDigitsWithOptionalPlusAndNamesTheFirstFault) {
  // One leading plus is the sole sign allowed, and it needs a digit after it: "+" alone is a bad
  // digit, while the empty text has a reason of its own. Leading zeros do not change the value or
  // make the number octal.
  const std::vector<DecimalCase> cases = {
      {"0", 0, ""},
      {"+4", 4, ""},
      {"0004", 4, ""},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), ""},
      {"18446744073709551616", std::nullopt, too_large},
      {"100000000000000000000", std::nullopt, too_large},
      {"", std::nullopt, empty_text},
      {"+", std::nullopt, bad_digit},
      {"-", std::nullopt, bad_digit},
      {"-1", std::nullopt, bad_digit},
      {"-0", std::nullopt, bad_digit},
      {"++1", std::nullopt, bad_digit},
      {"+-1", std::nullopt, bad_digit},
      {" 1", std::nullopt, bad_digit},
      {"1 ", std::nullopt, bad_digit},
      {"4x", std::nullopt, bad_digit},
      {"\xd9\xa3", std::nullopt, bad_digit},  // ARABIC-INDIC DIGIT THREE
      {"x99999999999999999999", std::nullopt, bad_digit},
      {"99999999999999999999x", std::nullopt, too_large},
  };
  for (const auto& c : cases) {
    // The quotes make an empty text and leading or trailing blanks visible in the failure output.
    SCOPED_TRACE("text: \"" + c.text + "\"");
    const runner::DecimalNumber number = runner::parse_decimal(c.text);
    EXPECT_EQ(number.value, c.value);
    EXPECT_EQ(number.reason, c.reason);
  }
}

// ---- threshold variables ----

TEST(ParseTimeLimits, ReadsWarnAndCriticalMilliseconds) {
  // Each value is paired with the expected warn and critical milliseconds, in that order. Equal
  // limits are accepted, zero included, and both halves may carry a plus sign as in other decimal
  // numbers.
  const std::vector<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>> cases = {
      {"500,2000", {500, 2000}},
      {"5,5", {5, 5}},
      {"0,0", {0, 0}},
      {"+1,+2", {1, 2}},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    const auto parsed = runner::parse_time_limits("QOR_TEST_TIME_UNIT", value);
    // The result holds either the limits or a message. `std::get` throws on the wrong alternative,
    // so this has to be asserted before the value is taken out.
    ASSERT_TRUE(std::holds_alternative<runner::TimeLimits>(parsed));
    EXPECT_EQ(std::get<runner::TimeLimits>(parsed),
              (runner::TimeLimits{milliseconds(expected.first), milliseconds(expected.second)}));
  }
}

// A limit too long for the duration type becomes the longest duration instead of being refused or
// wrapping around to a negative one.
TEST(ParseTimeLimits, LimitsBeyondTheDurationRangeSaturate) {
  // Nanosecond durations reach a little beyond 9223372036854 milliseconds.
  const auto parsed = runner::parse_time_limits("V", "9223372036854,9223372036855");
  ASSERT_TRUE(std::holds_alternative<runner::TimeLimits>(parsed));
  // 9223372036854 ms are 9223372036854000000 ns, which still fits below the signed 64-bit maximum
  // of 9223372036854775807. One millisecond more gives 9223372036855000000 ns, which does not, so
  // the second limit is clamped.
  EXPECT_EQ(std::get<runner::TimeLimits>(parsed),
            (runner::TimeLimits{milliseconds(9223372036854), runner::Duration::max()}));
}

// The value is split at its first comma and the halves are parsed without trimming. "1,2,3" thus
// gives "1" and "2,3", and the message quotes the second half.
TEST(ParseTimeLimits, MalformedValuesGiveTheStopMessage) {
  // Followed by the whole value, since without a comma there are no halves to tell apart. For an
  // empty value the message ends after the blank.
  const std::string no_comma =
      "Duration variable QOR_TEST_TIME_DOCTEST expected to have 2 "
      "numbers separated by comma, but got ";
  // Followed by just the half that failed, blanks included: "500, 2000" is reported as " 2000". In
  // ",1" the first half is empty, so nothing follows.
  const std::string not_number =
      "Duration value in variable QOR_TEST_TIME_DOCTEST is expected to be a number, but got ";
  // In the last case both numbers are well formed and merely in the wrong order, and that message
  // does not name the variable.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"500", no_comma + "500"},
      {"", no_comma},
      {"500;2000", no_comma + "500;2000"},
      {"500, 2000", not_number + " 2000"},
      {" 500,2000", not_number + " 500"},
      {"x,1", not_number + "x"},
      {"1,x", not_number + "x"},
      {",1", not_number},
      {"1,2,3", not_number + "2,3"},
      {"-1,2", not_number + "-1"},
      {"2000,500", "Test execution warn time should be less or equal to the critical time"},
  };
  for (const auto& [value, message] : cases) {
    SCOPED_TRACE("value: \"" + value + "\"");
    const auto parsed = runner::parse_time_limits("QOR_TEST_TIME_DOCTEST", value);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), message);
  }
}

// ---- refusals ----

struct FailureCase {
  // Without the program name, which `parse` adds.
  std::vector<std::string> arguments;
  // Compared as a whole, so wording and punctuation are part of what is checked.
  std::string message;
  // Defaults to no variables, so a case lists them just where the refusal is reached with
  // something set.
  Environment env{};
};

// A short name that keeps the rows of the tables below readable.
constexpr const char* preview = runner::preview_variable;

// Several cases hold two faults to pin down which one is reported. {"-q", "-q", "--bogus"} names
// 'bogus', since repeats are counted after the whole line is scanned. A wrong -Z value is reported
// before the clash of --include-ignored with --ignored, which in turn comes before a thread count
// of 0, and that before a bad color.
TEST(ParseRunOptions, RefusesWithTheMessageOfTheFirstFault) {
  // An option that takes a value claims the next argument whatever it looks like, so
  // {"--test-threads", "--list"} is a bad number and not a missing value. In "-qZ" nothing is left
  // of the cluster and no argument follows, so the value is missing. The preview variable alone
  // does not unlock a preview flag: --ensure-time is refused with it set because -Z was not given.
  const std::vector<FailureCase> cases = {
      // Scanning.
      {{"--bogus"}, "Unrecognized option: 'bogus'"},
      {{"--bogus=1"}, "Unrecognized option: 'bogus'"},
      {{"--List"}, "Unrecognized option: 'List'"},
      {{"--lis"}, "Unrecognized option: 'lis'"},
      {{"-qx"}, "Unrecognized option: 'x'"},
      {{"-x", "--bogus"}, "Unrecognized option: 'x'"},
      {{"-\xc3\xa9"}, "Unrecognized option: '\xc3\xa9'"},
      {{"--\xc3\xa9"}, "Unrecognized option: '\xc3\xa9'"},
      {{"--=x"}, "Unrecognized option: ''"},
      {{"-q="}, "Unrecognized option: '='"},
      {{"-q", "-q", "--bogus"}, "Unrecognized option: 'bogus'"},
      {{"--help", "--bogus"}, "Unrecognized option: 'bogus'"},
      {{"--list=1"}, "Option 'list' does not take an argument"},
      {{"--list="}, "Option 'list' does not take an argument"},
      {{"--h=1"}, "Option 'h' does not take an argument"},
      {{"--nocapture=1"}, "Option 'nocapture' does not take an argument"},
      {{"--logfile"}, "Argument to option 'logfile' missing"},
      {{"--skip"}, "Argument to option 'skip' missing"},
      {{"-Z"}, "Argument to option 'Z' missing"},
      {{"-qZ"}, "Argument to option 'Z' missing"},
      {{"--Z"}, "Argument to option 'Z' missing"},
      // Repeats, counted in table order after the scan.
      {{"-q", "-q"}, "Option 'quiet' given more than once"},
      {{"-h", "--help"}, "Option 'help' given more than once"},
      {{"-q", "-q", "--list", "--list"}, "Option 'list' given more than once"},
      {{"-Z", "unstable-options", "-Z", "unstable-options"}, "Option 'Z' given more than once"},
      {{"--nocapture", "--nocapture"}, "Option 'nocapture' given more than once"},
      {{"--nocapture", "--nocapture", "--no-capture", "--no-capture"},
       "Option 'no-capture' given more than once"},
      {{"--color", "auto", "--color=never"}, "Option 'color' given more than once"},
      // Unstable options.
      {{"-Z", "unstable-options"}, "the option `Z` is only accepted on the preview toolchain"},
      {{"-Z", "unstable-options", "--format", "json"},
       "the option `Z` is only accepted on the preview toolchain"},
      {{"-Z", "other"}, "Unrecognized option to `Z`", {{preview, "1"}}},
      {{"-Zunstable-option"}, "Unrecognized option to `Z`", {{preview, "1"}}},
      {{"-Z", "other", "--include-ignored", "--ignored"},
       "Unrecognized option to `Z`",
       {{preview, "1"}}},
      // Preview flags and options without -Z, in derivation order.
      {{"--force-run-in-process"},
       "The \"force-run-in-process\" flag is only accepted on the preview toolchain with -Z "
       "unstable-options"},
      {{"--fail-fast", "--exclude-should-panic"},
       "The \"exclude-should-panic\" flag is only accepted on the preview toolchain with -Z "
       "unstable-options"},
      {{"--fail-fast"},
       "The \"fail-fast\" flag is only accepted on the preview toolchain with -Z "
       "unstable-options"},
      {{"--ensure-time", "--report-time"},
       "The \"report-time\" flag is only accepted on the preview toolchain with -Z "
       "unstable-options"},
      {{"--ensure-time"},
       "The \"ensure-time\" flag is only accepted on the preview toolchain with -Z "
       "unstable-options",
       {{preview, "1"}}},
      {{"--shuffle-seed", "5", "--shuffle"},
       "The \"shuffle\" flag is only accepted on the preview toolchain with -Z unstable-options"},
      {{"--shuffle-seed", "5"},
       "The \"shuffle-seed\" option is only accepted on the preview toolchain with -Z "
       "unstable-options"},
      {{"--format", "json"},
       "The \"json\" format is only accepted on the preview toolchain with -Z unstable-options"},
      {{"--format=junit"},
       "The \"junit\" format is only accepted on the preview toolchain with -Z unstable-options"},
      // Values.
      {{"-Z", "unstable-options", "--shuffle-seed", "x"},
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)",
       {{preview, "0"}}},
      {{"-Z", "unstable-options", "--shuffle-seed="},
       "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
       "string)",
       {{preview, "0"}}},
      {{"--include-ignored", "--ignored", "--test-threads", "0"},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--test-threads", "0", "--color", "bad"}, "argument for --test-threads must not be 0"},
      {{"--test-threads="},
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty "
       "string)"},
      {{"--test-threads", "-1"},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "--list"},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "18446744073709551616"},
       "argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)"},
      {{"--color", "ALWAYS", "--format", "xml"},
       "argument for --color must be auto, always, or never (was ALWAYS)"},
      {{"--color="}, "argument for --color must be auto, always, or never (was )"},
      {{"--format=xml"}, "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"--format", "JSON"},
       "argument for --format must be pretty, terse, json or junit (was JSON)"},
      {{"--format", "a b"}, "argument for --format must be pretty, terse, json or junit (was a b)"},
      // Arguments that are not text.
      {{"--list", "\xff"}, "argument 2 is not valid UTF-8: \xef\xbf\xbd"},
      {{"--", "a\xc3"}, "argument 2 is not valid UTF-8: a\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    // With one loop over all the rows, this label is what tells which command line failed.
    SCOPED_TRACE(describe(c.arguments, c.env));
    const Parsed parsed = parse(c.arguments, c.env);
    EXPECT_EQ(parsed.outcome.kind, ParseOutcome::Kind::Failed);
    EXPECT_EQ(parsed.outcome.message, c.message);
    // The message is handed back in the outcome and not printed by the parser, so both sinks stay
    // empty on a refusal.
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err, "");
  }
}

// ---- accepted command lines ----

struct RunCase {
  // Without the program name, as in the refusal cases.
  std::vector<std::string> arguments;
  // Has no default here, so a row without variables writes {} to reach the function that follows.
  Environment env;
  // Turns the default settings into the expected ones.
  std::function<void(RunOptions&)> expect;
};

// Parses a case that must run and compares its settings with the expected
// ones; `also` gets both for the caller's further checks.
void check_runs(const RunCase& c,
                const std::function<void(const Parsed&, const RunOptions&)>& also = {}) {
  // Names the case in each failure below, including those raised inside `also`, because the trace
  // lasts until this function returns.
  SCOPED_TRACE(describe(c.arguments, c.env));
  const Parsed parsed = parse(c.arguments, c.env);
  // A fatal failure leaves just this helper, so the caller's loop goes on with its next case. The
  // refusal message is printed because it tells why the line did not run.
  ASSERT_EQ(parsed.outcome.kind, ParseOutcome::Kind::Run) << parsed.outcome.message;
  // Starting from default settings lets a row state just what differs from a plain run. A row
  // whose function does nothing claims that its arguments and variables change nothing.
  RunOptions expected;
  c.expect(expected);
  EXPECT_EQ(parsed.outcome.options, expected);
  // An empty `std::function` tests as false, and calling one would throw, so callers without
  // further checks can leave `also` out.
  if (also) also(parsed, expected);
}

// The settings expected with --report-time (false) or --ensure-time (true) when no threshold
// variable is set. Cases that set a variable start from these and overwrite the limits concerned,
// which also shows that the other limits keep their defaults.
runner::TimingOptions default_timing(bool error_on_excess) {
  runner::TimingOptions timing;
  timing.error_on_excess = error_on_excess;
  timing.unit_limits = {milliseconds(50), milliseconds(100)};
  timing.integration_limits = {milliseconds(500), milliseconds(1000)};
  timing.doctest_limits = {milliseconds(500), milliseconds(1000)};
  return timing;
}

TEST(ParseRunOptions, FillsTheSettingsFromArgumentsAndEnvironment) {
  // The two arguments that, together with the preview variable, open up the preview options.
  const std::vector<std::string> z = {"-Z", "unstable-options"};
  const auto with_z = [&](std::vector<std::string> rest) {
    // Puts -Z in front, so {"--shuffle"} becomes {"-Z", "unstable-options", "--shuffle"}. `rest`
    // is taken by value, so the caller's list stays as it was.
    rest.insert(rest.begin(), z.begin(), z.end());
    return rest;
  };
  // Even "0" turns the preview on: being set is what counts, and other rows use "" and "yes" to
  // the same effect.
  const Environment previewing = {{preview, "0"}};
  const auto previewing_with = [&](const char* name, std::string value) {
    // Works on a copy, so variables do not pile up from one row to the next.
    Environment env = previewing;
    env.emplace_back(name, std::move(value));
    return env;
  };
  using namespace runner;

  // Some rows expect the defaults because one input overrides another: --format pretty wins over
  // -q, and --test brings back the tests that --bench alone turns off. The capture variable counts
  // with any value but "0", the empty one included, whereas the shuffle variables have no effect
  // without -Z.
  const std::vector<RunCase> cases = {
      {{}, {}, [](RunOptions&) {}},
      // Free arguments, in order, mixed with options.
      {{"b", "--exact", "a"},
       {},
       [](RunOptions& o) {
         // Filters keep the order of the command line, not a sorted one, and an option between
         // them does not end the list.
         o.filters = {"b", "a"};
         o.exact = true;
       }},
      {{"--", "--list", "-q"},
       {},
       [](RunOptions& o) {
         // After "--" even the names of known options are filters, so `list` and the format keep
         // their defaults.
         o.filters = {"--list", "-q"};
       }},
      {{"-", "--", "--"},
       {},
       [](RunOptions& o) {
         // A lone "-" is a filter. The first "--" ends the options and is dropped; the second
         // comes after that end and is kept as text.
         o.filters = {"-", "--"};
       }},
      {{"--skip", "a", "--skip=b", "--skip", "--list"},
       {},
       [](RunOptions& o) {
         // The last --skip takes "--list" as its value, so no listing is asked for and `list`
         // stays false.
         o.skip = {"a", "b", "--list"};
       }},
      {{"--list"}, {}, [](RunOptions& o) { o.list = true; }},
      {{"--show-output"}, {}, [](RunOptions& o) { o.show_output = true; }},
      // Tests and benchmarks.
      {{"--bench"},
       {},
       [](RunOptions& o) {
         o.run_benchmarks = true;
         // Tests run by default, and --bench by itself turns them off. The next row adds --test
         // and leaves this setting alone.
         o.run_tests = false;
       }},
      {{"--bench", "--test"}, {}, [](RunOptions& o) { o.run_benchmarks = true; }},
      {{"--test"}, {}, [](RunOptions&) {}},
      {{"--include-ignored"}, {}, [](RunOptions& o) { o.ignored_mode = IgnoredMode::Include; }},
      {{"--ignored"}, {}, [](RunOptions& o) { o.ignored_mode = IgnoredMode::Only; }},
      // Values attached, following, or the rest of a cluster.
      {{"--test-threads", "+4"}, {}, [](RunOptions& o) { o.test_threads = 4; }},
      {{"--test-threads=1"}, {}, [](RunOptions& o) { o.test_threads = 1; }},
      {{"--test-threads", "18446744073709551615"},
       {},
       [](RunOptions& o) { o.test_threads = std::numeric_limits<std::size_t>::max(); }},
      {{"--logfile=a=b"}, {}, [](RunOptions& o) { o.logfile = "a=b"; }},
      {{"--color=always"}, {}, [](RunOptions& o) { o.color = ColorMode::Always; }},
      {{"--color", "never"}, {}, [](RunOptions& o) { o.color = ColorMode::Never; }},
      {{"--color", "auto"}, {}, [](RunOptions&) {}},
      // Formats.
      {{"-q"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--q"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"-q", "--format", "pretty"}, {}, [](RunOptions&) {}},
      {{"--format", "terse"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {with_z({"--format", "json"}), previewing,
       [](RunOptions& o) { o.format = ReportFormat::Json; }},
      {with_z({"--format=junit", "-q"}),
       {{preview, ""}},
       [](RunOptions& o) { o.format = ReportFormat::Junit; }},
      {{"-qZunstable-options", "--format", "json"},
       {{preview, "yes"}},
       [](RunOptions& o) { o.format = ReportFormat::Json; }},
      {{"-qZ", "unstable-options"},
       previewing,
       [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--Z=unstable-options"}, previewing, [](RunOptions&) {}},
      // Capture.
      {{"--nocapture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
      {{"--nocapture", "--no-capture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
      {{}, {{nocapture_variable, "1"}}, [](RunOptions& o) { o.no_capture = true; }},
      {{}, {{nocapture_variable, ""}}, [](RunOptions& o) { o.no_capture = true; }},
      {{}, {{nocapture_variable, "0"}}, [](RunOptions&) {}},
      // Preview flags with -Z.
      {with_z({"--fail-fast", "--force-run-in-process", "--exclude-should-panic"}), previewing,
       [](RunOptions& o) {
         // These three come from a row that gives the flags together, so it also shows that none
         // of them shuts out another.
         o.fail_fast = true;
         o.force_run_in_process = true;
         o.exclude_should_panic = true;
       }},
      // Shuffling.
      {with_z({"--shuffle"}), previewing, [](RunOptions& o) { o.shuffle = true; }},
      {with_z({"--shuffle-seed", "+42"}), previewing, [](RunOptions& o) { o.shuffle_seed = 42; }},
      {with_z({}), previewing_with(shuffle_variable, "1"), [](RunOptions& o) { o.shuffle = true; }},
      {with_z({}), previewing_with(shuffle_variable, "0"), [](RunOptions&) {}},
      {{}, {{shuffle_variable, "1"}}, [](RunOptions&) {}},
      {with_z({}), previewing_with(shuffle_seed_variable, "7"),
       [](RunOptions& o) { o.shuffle_seed = 7; }},
      // The option wins and the variable is not read, so its fault goes unnoticed.
      {with_z({"--shuffle-seed", "9"}), previewing_with(shuffle_seed_variable, "bad"),
       [](RunOptions& o) { o.shuffle_seed = 9; }},
      {{}, {{shuffle_seed_variable, "bad"}}, [](RunOptions&) {}},
      // Time reporting and limits.
      {with_z({"--report-time"}), previewing,
       [](RunOptions& o) { o.timing = default_timing(false); }},
      {with_z({"--ensure-time"}), previewing_with(integration_time_variable, "500,2000"),
       [](RunOptions& o) {
         o.timing = default_timing(true);
         // Just the integration variable is set, so the unit and doctest limits must still be the
         // defaults filled in above.
         o.timing->integration_limits = {milliseconds(500), milliseconds(2000)};
       }},
      {with_z({"--report-time", "--ensure-time"}),
       {{preview, "0"},
        {unit_time_variable, "1,2"},
        {integration_time_variable, "3,4"},
        {doctest_time_variable, "5,6"}},
       [](RunOptions& o) {
         // With both time options given, the stricter one decides: going over a limit counts as an
         // error.
         o.timing = default_timing(true);
         // Six different numbers are used so that a mix-up of variables, or of warn and critical,
         // would show.
         o.timing->unit_limits = {milliseconds(1), milliseconds(2)};
         o.timing->integration_limits = {milliseconds(3), milliseconds(4)};
         o.timing->doctest_limits = {milliseconds(5), milliseconds(6)};
       }},
      // Without a time option no threshold variable is read.
      {with_z({}), previewing_with(unit_time_variable, "x,1"), [](RunOptions&) {}},
      // The stack size as given: the test threads raise a small one.
      {{}, {{min_stack_variable, "1048576"}}, [](RunOptions& o) { o.min_stack = 1048576; }},
      {{}, {{min_stack_variable, "+1"}}, [](RunOptions& o) { o.min_stack = 1; }},
      {{}, {{min_stack_variable, "0"}}, [](RunOptions& o) { o.min_stack = 0; }},
      {{},
       {{min_stack_variable, "18446744073709551615"}},
       [](RunOptions& o) { o.min_stack = std::numeric_limits<std::size_t>::max(); }},
      // A listing starts no test thread, so it does not read the variable.
      {{"--list"}, {{min_stack_variable, "x"}}, [](RunOptions& o) { o.list = true; }},
      // Report files: an empty value is unset; QOR_JUNIT_FILE wins over
      // XML_OUTPUT_FILE; neither needs the preview.
      {{},
       {{junit_file_variable, "a.xml"}, {json_file_variable, "a.json"}},
       [](RunOptions& o) {
         // The setting records which variable asked for the file along with its path.
         o.junit_file = ReportFile{junit_file_variable, "a.xml"};
         o.json_file = ReportFile{json_file_variable, "a.json"};
       }},
      {{},
       {{xml_output_file_variable, "b.xml"}},
       [](RunOptions& o) {
         // The fallback variable fills the same setting, but under its own name, so the comparison
         // also proves where the path came from.
         o.junit_file = ReportFile{xml_output_file_variable, "b.xml"};
       }},
      {{},
       {{junit_file_variable, "a.xml"}, {xml_output_file_variable, "b.xml"}},
       [](RunOptions& o) {
         // With both variables set the second is passed over, and no second report is planned.
         o.junit_file = ReportFile{junit_file_variable, "a.xml"};
       }},
      {{},
       {{junit_file_variable, ""}, {xml_output_file_variable, "b.xml"}},
       [](RunOptions& o) {
         // An empty value in the preferred variable does not block the fallback; it is treated as
         // if it were unset.
         o.junit_file = ReportFile{xml_output_file_variable, "b.xml"};
       }},
      {{}, {{junit_file_variable, ""}, {json_file_variable, ""}}, [](RunOptions&) {}},
      // QOR_TEST_THREADS when the command line gives no count; a listing
      // does not read it.
      {{}, {{test_threads_variable, "+3"}}, [](RunOptions& o) { o.test_threads = 3; }},
      {{"--test-threads", "2"},
       {{test_threads_variable, "x"}},
       [](RunOptions& o) { o.test_threads = 2; }},
      {{"--list"}, {{test_threads_variable, "0"}}, [](RunOptions& o) { o.list = true; }},
      // NO_COLOR asks for plain text when not empty, whatever its value,
      // bytes that are not UTF-8 too.
      {{}, {{no_color_variable, "1"}}, [](RunOptions& o) { o.no_color = true; }},
      {{}, {{no_color_variable, "0"}}, [](RunOptions& o) { o.no_color = true; }},
      {{}, {{no_color_variable, "\xff"}}, [](RunOptions& o) { o.no_color = true; }},
      {{}, {{no_color_variable, "a\xc3"}}, [](RunOptions& o) { o.no_color = true; }},
      {{}, {{no_color_variable, ""}}, [](RunOptions&) {}},
      // Other variables are read as text: bytes that are not UTF-8 are no
      // value at all.
      {{}, {{test_threads_variable, "\xff"}}, [](RunOptions&) {}},
      {{}, {{"QOR_BACKTRACE", "\xff"}}, [](RunOptions&) {}},
      // QOR_BACKTRACE: unset or "0" gives only the note, "full" every frame,
      // any other value, empty included, the short trace.
      {{}, {{"QOR_BACKTRACE", "0"}}, [](RunOptions&) {}},
      {{}, {{"QOR_BACKTRACE", "1"}}, [](RunOptions& o) { o.backtrace = BacktraceMode::Short; }},
      {{}, {{"QOR_BACKTRACE", ""}}, [](RunOptions& o) { o.backtrace = BacktraceMode::Short; }},
      {{}, {{"QOR_BACKTRACE", "full"}}, [](RunOptions& o) { o.backtrace = BacktraceMode::Full; }},
      {{"--list"},
       {{"QOR_BACKTRACE", "full"}},
       [](RunOptions& o) {
         o.list = true;
         // Unlike the thread count, the stack size and the report files, the backtrace mode is
         // read for a listing too.
         o.backtrace = BacktraceMode::Full;
       }},
      // A listing writes no report file.
      {{"--list"},
       {{junit_file_variable, "a.xml"}, {json_file_variable, "a.json"}},
       [](RunOptions& o) { o.list = true; }},
  };
  for (const auto& c : cases) {
    check_runs(c, [](const Parsed& parsed, const RunOptions& expected) {
      EXPECT_EQ(parsed.out, "");
      // The warning is expected exactly when the case sets a log file, and without a line break at
      // its end. For all other rows this checks that accepting a command line writes nothing.
      EXPECT_EQ(parsed.err, expected.logfile ? "warning: `--logfile` is deprecated" : "");
    });
  }
}

// ---- variables of test engines ----

TEST(ParseRunOptions, ReadsTheVariablesOfTestEngines) {
  using namespace runner;
  // Short local names for the variables that most rows below repeat.
  const char* filter = test_filter_variable;
  const char* total = total_shards_variable;
  const char* index = shard_index_variable;
  const std::vector<RunCase> cases = {
      // The engine's filter replaces the command line's; --exact and --skip stay.
      {{"a", "b", "--exact", "--skip", "c"},
       {{filter, "d"}},
       [](RunOptions& o) {
         // Both filters of the command line are gone; the engine's one is not added to them. An
         // empty value, as in the next row, leaves the command line's filters in place.
         o.filters = {"d"};
         o.exact = true;
         o.skip = {"c"};
       }},
      {{"a"}, {{filter, ""}}, [](RunOptions& o) { o.filters = {"a"}; }},
      {{"--list"},
       {{filter, "d"}},
       [](RunOptions& o) {
         o.list = true;
         // A listing still obeys the engine's filter, although it ignores the shard variables.
         o.filters = {"d"};
       }},
      // Shards.
      {{},
       {{total, "1"}, {index, "0"}},
       [](RunOptions& o) {
         // The total comes first, then the index, which counts from 0. A single shard is therefore
         // {1, 0}.
         o.shard = Shard{1, 0};
       }},
      {{},
       {{total, "5"}, {index, "4"}},
       [](RunOptions& o) {
         // The highest index allowed for five shards, one below the total.
         o.shard = Shard{5, 4};
       }},
      {{},
       {{total, "+3"}, {index, "02"}},
       [](RunOptions& o) {
         // Both are read as ordinary decimal numbers, so a plus sign and a leading zero are
         // accepted.
         o.shard = Shard{3, 2};
       }},
      // Any unsigned 64-bit number, beyond 32 bits too.
      {{},
       {{total, "4294967296"}, {index, "4294967295"}},
       [](RunOptions& o) {
         // The total is 4294967296 and the index 4294967295. Held in 32 bits, the total would wrap
         // to 0, so both fields must stay 64 bits wide.
         o.shard = Shard{std::uint64_t{1} << 32, (std::uint64_t{1} << 32) - 1};
       }},
      {{},
       {{total, "18446744073709551615"}, {index, "18446744073709551614"}},
       [](RunOptions& o) {
         // The largest pair possible: the total is the greatest 64-bit number and the index lies
         // just below it.
         o.shard = Shard{std::numeric_limits<std::uint64_t>::max(),
                         std::numeric_limits<std::uint64_t>::max() - 1};
       }},
      {{}, {{total, ""}, {index, ""}}, [](RunOptions&) {}},
      // A listing is not sharded, so its values are not even checked.
      {{"--list"}, {{total, "2"}, {index, "7"}}, [](RunOptions& o) { o.list = true; }},
      // Files the engine watches; a listing creates neither.
      {{},
       {{shard_status_file_variable, "status"}, {premature_exit_file_variable, "premature"}},
       [](RunOptions& o) {
         // Both paths are taken over as given. The two rows after this one expect them unset, for
         // an empty value and for a listing.
         o.shard_status_file = "status";
         o.premature_exit_file = "premature";
       }},
      {{},
       {{shard_status_file_variable, ""}, {premature_exit_file_variable, ""}},
       [](RunOptions&) {}},
      {{"--list"},
       {{shard_status_file_variable, "status"}, {premature_exit_file_variable, "premature"}},
       [](RunOptions& o) { o.list = true; }},
  };
  // No further checks are passed, so these rows compare just the settings and not the output.
  for (const auto& c : cases) check_runs(c);
}

// ---- the --logfile warning ----

TEST(ParseRunOptions, WarnsAboutLogfileWithoutLineBreakOnlyWhenAccepted) {
  // Runs with no variables set, so the log file is the one thing that departs from a plain run.
  const Parsed accepted = parse({"--logfile", "out.txt"});
  ASSERT_EQ(accepted.outcome.kind, ParseOutcome::Kind::Run);
  EXPECT_EQ(accepted.outcome.options.logfile, "out.txt");
  EXPECT_EQ(accepted.err, "warning: `--logfile` is deprecated");
  EXPECT_EQ(accepted.out, "");

  // The log file itself is acceptable here, but the color is not. Nothing may reach the error
  // sink, so the warning has to wait until the remaining values have been checked.
  const Parsed refused = parse({"--logfile", "out.txt", "--color", "bad"});
  EXPECT_EQ(refused.outcome.kind, ParseOutcome::Kind::Failed);
  EXPECT_EQ(refused.err, "");
}

// The warning is a courtesy, so an error while writing it is swallowed. Compare the help below,
// where the text is what the user asked for and a failed write is a refusal.
TEST(ParseRunOptions, AFailedWarningDoesNotStopTheRun) {
  const std::vector<std::string> argv = {program, "--logfile", "out.txt"};
  runner::StringSink out;
  FailingSink err;
  // If the sink's exception escaped from this call, the test would fail here, before any of the
  // checks.
  const ParseOutcome outcome = runner::parse_run_options(argv, no_variables, out, err);
  EXPECT_EQ(outcome.kind, ParseOutcome::Kind::Run);
  // The setting must survive the failed warning as well.
  EXPECT_EQ(outcome.options.logfile, "out.txt");
}

// ---- help ----

TEST(Help, MatchesTheGoldenText) {
  // The path comes from a macro, not from a variable of the test.
  const std::string golden = read_file(HELP_GOLDEN_FILE);
  // Reading a missing file gives an empty string, so this separates a wrong path from a help text
  // that really differs.
  ASSERT_FALSE(golden.empty());
  // Help may be asked for by either name, by the letter after two dashes, inside a cluster, or
  // next to other options and filters; the text has to be the same for all of them.
  const std::vector<std::vector<std::string>> asks = {
      {"--help"}, {"-h"}, {"--h"}, {"-hq"}, {"--list", "--help", "filter"},
  };
  for (const auto& arguments : asks) {
    SCOPED_TRACE(describe(arguments, {}));
    const Parsed parsed = parse(arguments);
    EXPECT_EQ(parsed.outcome.kind, ParseOutcome::Kind::HelpShown);
    // Compares the complete text, usage line and line breaks included, so any change to an
    // option's help needs a new golden file.
    EXPECT_EQ(parsed.out, golden);
    EXPECT_EQ(parsed.err, "");
  }
}

// Help comes after the scan but before the settings are derived. Every line here scans well and
// holds something that would otherwise be refused, whereas {"--help", "--bogus"} above fails
// because the scan itself does.
TEST(Help, IsShownBeforeAnyValueOrVariableIsLookedAt) {
  const std::vector<std::vector<std::string>> asks = {
      {"--help", "--format=xml"},
      {"--help", "--test-threads", "0", "--include-ignored", "--ignored"},
      {"--help", "-Z", "other", "--report-time", "--logfile", "x"},
  };
  // Any read of a variable is recorded as a failure with its name. The lookup then answers
  // "unset", so the parse goes on and further reads are reported too.
  const runner::EnvLookup untouched([](const char* name) -> std::optional<std::string> {
    ADD_FAILURE() << "read " << name;
    return std::nullopt;
  });
  for (const auto& arguments : asks) {
    SCOPED_TRACE(describe(arguments, {}));
    const Parsed parsed = parse(arguments, untouched);
    EXPECT_EQ(parsed.outcome.kind, ParseOutcome::Kind::HelpShown);
    EXPECT_TRUE(parsed.out.starts_with("Usage: auto_pick_integration [OPTIONS] [FILTERS...]\n"));
    // The third line also gives --logfile, so this shows that the deprecation warning is not
    // written when help is shown.
    EXPECT_EQ(parsed.err, "");
  }
}

TEST(Help, UsageNamesTheProgramAsInvoked) {
  // The path has a directory and a blank in it, to show that the usage line neither shortens the
  // name to its last part nor quotes it.
  const std::vector<std::string> argv = {"./build dir/prog", "-h"};
  runner::StringSink out, err;
  ASSERT_EQ(runner::parse_run_options(argv, no_variables, out, err).kind,
            ParseOutcome::Kind::HelpShown);
  EXPECT_TRUE(out.text.starts_with("Usage: ./build dir/prog [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

TEST(Help, AFailedWriteIsRefusedWithItsError) {
  const std::vector<std::string> argv = {program, "--help"};
  FailingSink out;
  runner::StringSink err;
  // The sink throws, but the error must come back as a refused outcome and not as an exception.
  const ParseOutcome outcome = runner::parse_run_options(argv, no_variables, out, err);
  EXPECT_EQ(outcome.kind, ParseOutcome::Kind::Failed);
  // What follows "write" is the system's own wording, which differs between platforms, so just the
  // beginning is compared.
  EXPECT_TRUE(outcome.message.starts_with("io error when writing the help: write"))
      << outcome.message;
}

TEST(HelpLayout, FillsRowsGreedilyPerLine) {
  using Rows = std::vector<std::string>;
  // "one two" is exactly 7 characters and fits; adding " three" would make 13. Runs of blanks and
  // tabs shrink to one blank between words and vanish at the ends.
  EXPECT_EQ(runner::help_rows("  one two\t three  ", 7), (Rows{"one two", "three"}));
  // "aa bb" fills the width of 5 exactly, so the limit itself still belongs to the row.
  EXPECT_EQ(runner::help_rows("aa bb cc", 5), (Rows{"aa bb", "cc"}));
  // Each line starts a row; blank lines and carriage returns vanish.
  EXPECT_EQ(runner::help_rows("a\r\n\n   \r\nb c\n", 54), (Rows{"a", "b c"}));
  // A word wider than a row stands alone.
  EXPECT_EQ(runner::help_rows("a abcdefgh b", 5), (Rows{"a", "abcdefgh", "b"}));
  // Text made up of blanks gives no rows at all, not one empty row.
  EXPECT_EQ(runner::help_rows(" \n ", 54), Rows{});
}

TEST(HelpLayout, HelpStartsInColumn24OnlyWhenTheNamesLeaveRoom) {
  // 23 characters of names are filled up to 24; 24 or more end the line.
  const runner::OptionShape width_23{std::nullopt, "abcdefghijkl", std::nullopt,
                                     false,        false,          "Help text"};
  // Eight blanks, two dashes and 12 letters make 22 characters, and the blank closing the names
  // makes 23. One more blank fills the line up to 24, where the help text starts.
  EXPECT_EQ(runner::option_entry(width_23), "        --abcdefghijkl  Help text");
  const runner::OptionShape width_24{std::nullopt, "abcdefghijklm", std::nullopt,
                                     false,        false,           "Help text"};
  // One letter more gives 24 with the closing blank, so the help moves to the next line behind 24
  // blanks. The closing blank stays at the end of the first line and is part of the expected text.
  EXPECT_EQ(runner::option_entry(width_24),
            "        --abcdefghijklm \n                        Help text");
  // An option without a long name starts at its letter, with no gap for the missing part. "    -Y
  // VALUE" is 12 characters, so 12 blanks follow, and the second row of help is indented to the
  // same column.
  const runner::OptionShape letter_only{'Y', std::nullopt, "VALUE", true, false, "one\ntwo"};
  EXPECT_EQ(runner::option_entry(letter_only),
            "    -Y VALUE            one\n                        two");
}

// ---- the option table ----

TEST(OptionTable, ListsTwentyThreeOptionsAndHidesNocapture) {
  const auto parsed = runner::parsed_options();
  const auto listed = runner::listed_options();
  // Asserted before `back()` is used below, which needs a table that is not empty.
  ASSERT_EQ(parsed.size(), 24u);
  ASSERT_EQ(listed.size(), 23u);
  // The option left out of the help has to be the last row: the loop below picks it out by that
  // position.
  EXPECT_EQ(parsed.back().long_name, "nocapture");

  const std::string help = runner::help_text(program);
  EXPECT_EQ(help.find("--nocapture"), std::string::npos);
  std::vector<std::string> valued, repeatable;
  for (const auto& option : parsed) {
    const std::string name = runner::display_name(option);
    if (option.long_name) {
      // Two dashes with a single letter already stand for the short option, as "--h" does for -h,
      // so a long name of one letter would be ambiguous.
      EXPECT_NE(option.long_name->size(), 1u) << name;
    }
    // Compares addresses to skip the hidden last row. This works because the loop binds references
    // to the table's own elements, not copies.
    if (&option != &parsed.back()) {
      // The display name is the long name where there is one and otherwise the letter, so the
      // dashes must be chosen to match, as in "--quiet" but "-Z".
      const std::string shown = option.long_name ? "--" + name : "-" + name;
      EXPECT_NE(help.find(shown), std::string::npos) << name;
    }
    if (option.takes_value) valued.push_back(name);
    if (option.repeatable) repeatable.push_back(name);
  }
  // Collected in table order, so moving a row in the table can break this check even if no option
  // changes. Adding an option that takes a value means adding it here.
  EXPECT_EQ(valued, (std::vector<std::string>{"logfile", "test-threads", "skip", "color", "format",
                                              "Z", "shuffle-seed"}));
  // Any option not listed here is refused when it is given twice.
  EXPECT_EQ(repeatable, std::vector<std::string>{"skip"});
}

TEST(OptionTable, TimeHelpNamesTheThresholdVariables) {
  const std::string help = runner::help_text(program);
  // The names come from the constants the parser's cases use, so renaming a variable without
  // updating the help fails here. The capture variable must be mentioned even though the option
  // --nocapture is hidden.
  for (const char* variable : {runner::unit_time_variable, runner::integration_time_variable,
                               runner::doctest_time_variable, runner::nocapture_variable}) {
    EXPECT_NE(help.find(variable), std::string::npos) << variable;
  }
}

}  // namespace
