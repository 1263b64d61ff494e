// The command line of the built test program, end to end: arguments and
// environment in, standard output, standard error and exit status out.
// Runs use the filter "zzz", which selects no test, unless a case needs more.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

// The value 0 is deliberate in effect: the switch is on by being set, so these runs still count as
// preview runs.
const Environment previewing = {{"QOR_TEST_PREVIEW", "0"}};

// Works on a copy, so the shared previewing stays as it is for the other cases.
Environment previewing_with(std::string name, std::string value) {
  Environment env = previewing;
  env.emplace_back(std::move(name), std::move(value));
  return env;
}

// Starts the program from the clean environment with env laid over it. When a name occurs twice in
// env, the later entry wins, because the pairs are assigned in order.
process::Result run(const std::vector<std::string>& arguments, const Environment& env) {
  auto environment = selftest::clean_environment();
  for (const auto& [name, value] : env) environment[name] = value;
  // Named as a user would start it, so the usage line is stable.
  return selftest::run_program(AUTO_PICK_INTEGRATION_EXE, arguments, environment, {},
                               "auto_pick_integration");
}

// Text for SCOPED_TRACE that tells the table rows apart in a failure. The arguments {"-Z",
// "other"} with previewing give "QOR_TEST_PREVIEW=0 [ -Z other ]".
std::string describe(const std::vector<std::string>& arguments, const Environment& env) {
  std::string text;
  for (const auto& [name, value] : env) text += name + "=" + value + " ";
  text += "[";
  for (const auto& argument : arguments) text += " " + argument;
  return text + " ]";
}

// Run durations vary; everything else in the reports is fixed.
std::string mask_durations(const std::string& out) {
  // Both patterns are static, so they are compiled once for all cases. The console one demands
  // exactly two decimals: "finished in 0.03s" becomes "finished in {secs}s", while a time written
  // with three decimals stays unmasked and fails the comparison.
  static const std::regex console(R"(finished in \d+\.\d\ds)");
  static const std::regex json(R"("exec_time": [0-9.]+)");
  return std::regex_replace(std::regex_replace(out, console, "finished in {secs}s"), json,
                            "\"exec_time\": {secs}");
}

// Puts a backslash before each character that has a meaning in a regex; in the replacement, $&
// stands for the matched character. "a.b" becomes "a\.b", which no longer matches "axb".
std::string regex_quote(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

using selftest::read_file;

// The seed text goes directly after the count, as in " (shuffle seed: 42)", and must bring its own
// leading space. The 4 filtered out are all the tests of the program, so a new scenario changes
// this text, the listing below and the JSON report.
std::string empty_run(const std::string& seed = "") {
  return "\nrunning 0 tests" + seed +
         "\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out; "
         "finished in {secs}s\n\n";
}

const std::string pretty_listing =
    "coexists_with_lumenfold_reorientation_on_clear: test\n"
    "emits_auto_pick_on_clean_startup: test\n"
    "rejects_silently_when_handoff_child: test\n"
    "rejects_tessel_wrapper_agent_type: test\n"
    "\n"
    "4 tests, 0 benchmarks\n";

// The tables fill this by position, so a change in the order of the fields changes what every row
// means.
struct Case {
  std::vector<std::string> arguments;
  Environment env;
  std::string out;  // durations masked
  std::string err;
  int status;
};

// Runs each row and compares standard output, standard error and exit status as a whole. Only
// standard output is masked, so an expected text there must be written with {secs} where a
// duration stands.
void check_cases(const std::vector<Case>& cases) {
  // An empty table would otherwise pass without a single run. The ASSERT leaves only this
  // function, not the test that calls it.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.arguments, c.env));
    const auto result = run(c.arguments, c.env);
    EXPECT_EQ(mask_durations(result.out), c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status.code, c.status);
  }
}

// Adds the "error: " prefix and the line feed around the message and expects an empty standard
// output, so a refusal that has already begun a report fails.
Case refused(std::vector<std::string> arguments, const std::string& message, Environment env = {}) {
  return {std::move(arguments), std::move(env), "", "error: " + message + "\n", 101};
}

TEST(CommandLineEndToEnd, EveryRefusalIsOneErrorLineAndStatus101) {
  // Starts with a space because it is appended directly to "flag is", "option is" or "format is".
  const std::string preview_only =
      " only accepted on the preview toolchain with -Z unstable-options";
  // Short options may be joined: -qx is read as -q and then x, so the message names x alone. An
  // unknown option is refused even beside --help. 18446744073709551616 is 2 to the power 64, one
  // more than a 64-bit unsigned number holds, which gives "too large" where -1 gives "invalid
  // digit". Arguments are counted from 1 after the program's name, so the byte after zzz is
  // argument 2; it is shown as the replacement character U+FFFD.
  check_cases({
      refused({"--bogus=1"}, "Unrecognized option: 'bogus'"),
      refused({"-qx"}, "Unrecognized option: 'x'"),
      refused({"--help", "--bogus"}, "Unrecognized option: 'bogus'"),
      refused({"--list=1"}, "Option 'list' does not take an argument"),
      refused({"zzz", "--logfile"}, "Argument to option 'logfile' missing"),
      refused({"-q", "-q"}, "Option 'quiet' given more than once"),
      refused({"-h", "--help"}, "Option 'help' given more than once"),
      refused({"-Z", "unstable-options", "--format", "json"},
              "the option `Z` is only accepted on the preview toolchain"),
      refused({"-Z", "other"}, "Unrecognized option to `Z`", previewing),
      refused({"--force-run-in-process"}, "The \"force-run-in-process\" flag is" + preview_only),
      refused({"--exclude-should-panic"}, "The \"exclude-should-panic\" flag is" + preview_only),
      refused({"--fail-fast"}, "The \"fail-fast\" flag is" + preview_only),
      refused({"--report-time"}, "The \"report-time\" flag is" + preview_only),
      refused({"--ensure-time"}, "The \"ensure-time\" flag is" + preview_only),
      refused({"--shuffle"}, "The \"shuffle\" flag is" + preview_only),
      refused({"--shuffle-seed", "1"}, "The \"shuffle-seed\" option is" + preview_only),
      refused({"-Z", "unstable-options", "--shuffle-seed", "x"},
              "argument for --shuffle-seed must be a number (error: invalid digit found in string)",
              previewing),
      refused({"--include-ignored", "--ignored"},
              "the options --include-ignored and --ignored are mutually exclusive"),
      refused({"--test-threads="},
              "argument for --test-threads must be a number > 0 (error: cannot parse integer from "
              "empty string)"),
      refused({"--test-threads", "-1"},
              "argument for --test-threads must be a number > 0 (error: invalid digit found in "
              "string)"),
      refused({"--test-threads", "18446744073709551616"},
              "argument for --test-threads must be a number > 0 (error: number too large to fit "
              "in target type)"),
      refused({"--test-threads", "0"}, "argument for --test-threads must not be 0"),
      refused({"--color", "ALWAYS"},
              "argument for --color must be auto, always, or never (was ALWAYS)"),
      refused({"--format", "json"}, "The \"json\" format is" + preview_only),
      refused({"--format", "junit"}, "The \"junit\" format is" + preview_only),
      refused({"--format=xml"},
              "argument for --format must be pretty, terse, json or junit (was xml)"),
      refused({"zzz", "\xff"}, "argument 2 is not valid UTF-8: \xef\xbf\xbd"),
  });
}

TEST(CommandLineEndToEnd, HelpIsWrittenWholeAndEndsWithStatus0) {
  const std::string golden = read_file(HELP_GOLDEN_FILE);
  // If the file could not be read or were empty, the rows below would compare the help with
  // nothing.
  ASSERT_FALSE(golden.empty());
  // --h is taken as a short form of --help. Once help is asked for, values are no longer judged:
  // the unknown format, the -Z option without the preview switch and the malformed time variable
  // all leave status 0. Names of options are still checked, as the row with --help and --bogus in
  // the refusal test shows.
  check_cases({
      {{"--help"}, {}, golden, "", 0},
      {{"--h"}, {}, golden, "", 0},
      {{"--help", "--format=xml"}, {}, golden, "", 0},
      {{"zzz", "-h", "-Z", "unstable-options", "--report-time"},
       {{"QOR_TEST_TIME_UNIT", "bad"}},
       golden,
       "",
       0},
  });
}

TEST(CommandLineEndToEnd, AcceptedCommandLinesShapeTheRun) {
  // The terse listing is the pretty one without its summary. find gives the first of the two line
  // feeds, and the 1 added keeps it, so the last test's line still ends properly while the blank
  // line and the count are cut.
  const std::string terse_listing = pretty_listing.substr(0, pretty_listing.find("\n\n") + 1);
  // Written as it looks after mask_durations, which also replaces the value of exec_time.
  const std::string json_run =
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0 }\n"
      "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 0, \"failed\": 0, \"ignored\": 0, "
      "\"measured\": 0, \"filtered_out\": 4, \"exec_time\": {secs} }\n";
  // No duration appears here, since the suite holds no test case, so masking leaves the document
  // unchanged.
  const std::string junit_run =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
      "package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" tests=\"0\" skipped=\"0\" >"
      "<system-out/><system-err/></testsuite></testsuites>\n";
  // After a bare -- the word --list is a filter, which matches no name, so the run is empty. With
  // --exact the filter must be the whole name, so emits selects nothing. An explicit --format
  // pretty wins over -q. Each --skip adds to the others: rejects drops two tests and coexists one,
  // which leaves one of four. Without the preview switch the shuffle variables are not read, so
  // even the seed "bad" passes; with it, the seed +7 is reported as 7 and a QOR_TEST_SHUFFLE of 0
  // means no shuffling.
  check_cases({
      {{"zzz"}, {}, empty_run(), "", 0},
      {{"--list"}, {}, pretty_listing, "", 0},
      {{"--", "--list"}, {}, empty_run(), "", 0},
      {{"--list", "-q"}, {}, terse_listing, "", 0},
      {{"--list", "-q", "--format", "pretty"}, {}, pretty_listing, "", 0},
      {{"--list", "--exact", "emits"}, {}, "0 tests, 0 benchmarks\n", "", 0},
      {{"--list", "--skip", "rejects", "--skip=coexists"},
       {},
       "emits_auto_pick_on_clean_startup: test\n\n1 test, 0 benchmarks\n",
       "",
       0},
      {{"--list", "--ignored"}, {}, "0 tests, 0 benchmarks\n", "", 0},
      // Benchmarks without tests: the selected test is reported, not run.
      {{"--bench", "--exact", "emits_auto_pick_on_clean_startup"},
       {},
       "\nrunning 1 test\ntest emits_auto_pick_on_clean_startup ... ignored\n\ntest result: ok. 0 "
       "passed; 0 failed; 1 ignored; 0 measured; 3 filtered out; finished in {secs}s\n\n",
       "",
       0},
      {{"zzz", "--test-threads", "+4", "--color=never", "-q", "--nocapture"},
       {},
       empty_run(),
       "",
       0},
      // Even an empty list of successes gets its block.
      {{"zzz", "--show-output"},
       {},
       "\nrunning 0 tests\n\nsuccesses:\n\nsuccesses:\n\ntest result: ok. 0 passed; 0 failed; "
       "0 ignored; 0 measured; 4 filtered out; finished in {secs}s\n\n",
       "",
       0},
      // The preview switch counts whatever its value.
      {{"-Z", "unstable-options", "--format", "json", "zzz"}, previewing, json_run, "", 0},
      {{"-Zunstable-options", "--format=junit", "zzz"},
       {{"QOR_TEST_PREVIEW", ""}},
       junit_run,
       "",
       0},
      {{"-Z", "unstable-options"},
       {{"QOR_TEST_PREVIEW", "\xff"}},
       "",
       "error: the option `Z` is only accepted on the preview toolchain\n",
       101},
      {{"-Z", "unstable-options", "--fail-fast", "--force-run-in-process", "--exclude-should-panic",
        "--report-time", "--ensure-time", "zzz"},
       previewing,
       empty_run(),
       "",
       0},
      // Shuffle seeds, from the option or the variable.
      {{"-Z", "unstable-options", "--shuffle-seed", "42", "zzz"},
       previewing,
       empty_run(" (shuffle seed: 42)"),
       "",
       0},
      {{"-Z", "unstable-options", "zzz"},
       previewing_with("QOR_TEST_SHUFFLE_SEED", "+7"),
       empty_run(" (shuffle seed: 7)"),
       "",
       0},
      {{"zzz"}, {{"QOR_TEST_SHUFFLE_SEED", "bad"}}, empty_run(), "", 0},
      {{"zzz"}, {{"QOR_TEST_SHUFFLE", "1"}}, empty_run(), "", 0},
      {{"-Z", "unstable-options", "zzz"},
       previewing_with("QOR_TEST_SHUFFLE", "0"),
       empty_run(),
       "",
       0},
      // Thresholds are read only for a time option.
      {{"-Z", "unstable-options", "--report-time", "zzz"},
       previewing_with("QOR_TEST_TIME_INTEGRATION", "500,2000"),
       empty_run(),
       "",
       0},
      {{"zzz"}, {{"QOR_TEST_TIME_UNIT", "x,1"}}, empty_run(), "", 0},
      // Capture off changes nothing visible when no body prints.
      {{"zzz"}, {{"QOR_TEST_NOCAPTURE", "1"}}, empty_run(), "", 0},
  });
}

TEST(CommandLineEndToEnd, TheShuffleVariableShufflesWithAClockSeed) {
  const auto result =
      run({"-Z", "unstable-options", "zzz"}, previewing_with("QOR_TEST_SHUFFLE", "1"));
  // The seed differs from run to run, so a pattern takes the place of a fixed text. regex_match
  // has to cover the whole output, which rules out extra text before or after the report.
  EXPECT_TRUE(std::regex_match(mask_durations(result.out),
                               std::regex(R"(\nrunning 0 tests \(shuffle seed: \d+\)\n\n)"
                                          R"(test result: ok\. [^\n]*\n\n)")))
      << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status.code, 0);
}

TEST(CommandLineEndToEnd, LogfileWarningGoesToStandardErrorWithoutLineBreak) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const fs::path dir =
      fs::temp_directory_path() / ("command_line_e2e_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string log = (dir / "log.txt").string();

  auto result = run({"--logfile", log, "zzz"}, {});
  EXPECT_EQ(mask_durations(result.out), empty_run());
  // The missing line feed is part of what is checked: the comparison is exact, so a line break
  // after the warning would fail.
  EXPECT_EQ(result.err, "warning: `--logfile` is deprecated");
  EXPECT_EQ(result.status.code, 0);

  // The report on standard output stays free of it in the machine formats too.
  result =
      run({"-Z", "unstable-options", "--format", "json", "--logfile=" + log, "zzz"}, previewing);
  // Only the beginning is compared, as the masked JSON report is checked in full by the accepted
  // command lines above.
  EXPECT_TRUE(result.out.starts_with("{ \"type\": \"suite\", \"event\": \"started\""))
      << result.out;
  EXPECT_EQ(result.out.find("warning"), std::string::npos);
  EXPECT_EQ(result.err, "warning: `--logfile` is deprecated");

  // A refused command line neither warns nor creates the file.
  const std::string other_log = (dir / "never.txt").string();
  // The log option itself is valid here and stands before the bad colour, so the test shows that
  // the whole command line is judged before the file is opened.
  result = run({"--logfile", other_log, "--color", "bad"}, {});
  EXPECT_EQ(result.err, "error: argument for --color must be auto, always, or never (was bad)\n");
  EXPECT_EQ(result.status.code, 101);
  EXPECT_FALSE(fs::exists(other_log));

  // The test uses only EXPECT checks, which do not return early, so a failed check above still
  // reaches this clean-up.
  fs::remove_all(dir);
}

// A row whose variable stops the program; message is the bare text, without the thread line that
// comes before it.
struct StopCase {
  std::vector<std::string> arguments;
  Environment env;
  std::string message;
};

// A malformed variable ends with the same status 101 as a refused option, but is reported in the
// form of a failing test's text, under the thread name main, and not as an "error: " line.
TEST(CommandLineEndToEnd, MalformedVariablesStopTheProgramWithTheMainThreadsFailureText) {
  // Shared by the rows on time variables, which are read only when a time option is given.
  const std::vector<std::string> report_time = {"-Z", "unstable-options", "--report-time", "zzz"};
  // The pair is the warn time and then the critical time, so 2000,500 is refused for its order and
  // 500 alone for its count. Spaces are not trimmed: "500, 2000" splits into "500" and " 2000",
  // and the message shows the second with its space. "1," leaves an empty second part, so its
  // message ends after "but got ". The larger seed is 2 to the power 64, one past the 64-bit
  // range, and gets the same message as x.
  const std::vector<StopCase> cases = {
      {{"-Z", "unstable-options", "zzz"},
       previewing_with("QOR_TEST_SHUFFLE_SEED", "x"),
       "QOR_TEST_SHUFFLE_SEED is `x`, should be a number."},
      {{"-Z", "unstable-options", "zzz"},
       previewing_with("QOR_TEST_SHUFFLE_SEED", "18446744073709551616"),
       "QOR_TEST_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
      {report_time, previewing_with("QOR_TEST_TIME_INTEGRATION", "2000,500"),
       "Test execution warn time should be less or equal to the critical time"},
      {report_time, previewing_with("QOR_TEST_TIME_INTEGRATION", "500"),
       "Duration variable QOR_TEST_TIME_INTEGRATION expected to have 2 numbers separated by "
       "comma, but got 500"},
      {{"-Z", "unstable-options", "--ensure-time", "zzz"},
       previewing_with("QOR_TEST_TIME_INTEGRATION", "500, 2000"),
       "Duration value in variable QOR_TEST_TIME_INTEGRATION is expected to be a number, but got "
       " 2000"},
      // No test of these kinds exists; the variables are checked all the same.
      {report_time, previewing_with("QOR_TEST_TIME_UNIT", "x,1"),
       "Duration value in variable QOR_TEST_TIME_UNIT is expected to be a number, but got x"},
      {report_time, previewing_with("QOR_TEST_TIME_DOCTEST", "1,"),
       "Duration value in variable QOR_TEST_TIME_DOCTEST is expected to be a number, but got "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.arguments, c.env));
    const auto result = run(c.arguments, c.env);
    EXPECT_EQ(result.status.code, 101);
    // The variables are checked before the report begins, so not even the "running" line may
    // appear.
    EXPECT_EQ(result.out, "");
    // The thread id and the source location vary and are matched loosely. The message is quoted
    // because characters in it, such as the full stop after "number", would otherwise match
    // anything.
    const std::regex failure_text("\nthread 'main' \\(\\d+\\) panicked at [^\n]+:\n" +
                                  regex_quote(c.message) + "\n");
    // A search, not a full match, so standard error may hold further text around the failure.
    EXPECT_TRUE(std::regex_search(result.err, failure_text)) << result.err;
    // Rules out that the same problem is also reported in the form used for refused command lines.
    EXPECT_EQ(result.err.find("error: "), std::string::npos) << result.err;
  }
}

}  // namespace
