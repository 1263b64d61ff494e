// Failures that let a test go on, and skips at run time, end to end: the
// expectations program run with a scrubbed environment, its reports in each
// format, standard error and status checked together.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/report_sections.hpp"
#include "selftest/helpers/run_program.hpp"

namespace {

using Env = std::map<std::string, std::string>;

// Runs the program with the preview switch, which the JSON and JUnit formats
// need, and `arguments`.
process::Result run_expectations(const std::vector<std::string>& arguments) {
  Env env = selftest::clean_environment();
  env["QOR_TEST_PREVIEW"] = "1";
  return selftest::run_program(EXPECTATIONS_PROGRAM_EXE, arguments, env);
}

// The number of tests the program registers, from its own listing.
std::size_t program_size() {
  static const std::size_t size = [] {
    const auto listing = run_expectations({"--list", "-q"});
    return static_cast<std::size_t>(std::count(listing.out.begin(), listing.out.end(), '\n'));
  }();
  return size;
}

// The summary line of a run that selects `selected` tests: `counts` is its
// verdict and counts up to the ignored tests.
std::string summary_line(const std::string& counts, std::size_t selected) {
  return "test result: " + counts + "; 0 measured; " + std::to_string(program_size() - selected) +
         " filtered out; finished in {secs}s\n";
}

// Thread ids, durations and the columns of positions vary from run to run or
// by compiler; files and lines stay.
std::string masked(const std::string& text) {
  static const std::regex column(R"((panicked at [^\n]*?:\d+):\d+:)");
  return selftest::mask_report_times(std::regex_replace(text, column, "$1:{col}:"));
}

// "panicked at {file}:{line}:{col}:" for the line of the program that holds
// `code`, which must occur once.
std::string panicked_at(const std::string& code) {
  static const std::string source = selftest::read_file(
      std::string(PROJECT_SOURCE_ROOT) + "/selftest/programs/expectations_program.cpp");
  const std::size_t at = source.find(code);
  EXPECT_NE(at, std::string::npos) << code;
  EXPECT_EQ(source.find(code, at + 1), std::string::npos) << "more than once: " << code;
  const auto line = std::count(source.begin(), source.begin() + static_cast<long>(at), '\n') + 1;
  return "panicked at selftest/programs/expectations_program.cpp:" + std::to_string(line) +
         ":{col}:";
}

const std::string kNote =
    "note: run with `QOR_BACKTRACE=1` environment variable to display a backtrace\n";

// The failure text of a thread, as the masked report shows it; `code` finds
// the position, and the first text of a run carries the note.
std::string failure_text(const std::string& thread, const std::string& code,
                         const std::string& message, bool first = false) {
  return "\nthread '" + thread + "' ({tid}) " + panicked_at(code) + "\n" + message + "\n" +
         (first ? kNote : "");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test runs alone: its section holds every text in order with its
// position, and what the body printed after the first shows that it went on.
TEST(ExpectationsEndToEnd, EveryRecordedFailureIsKeptAndTheTestFailsOnce) {
  struct Case {
    std::string name;
    std::string section;
  };
  const Case cases[] = {
      {"expects_on_body_thread",
       "before\n" +
           failure_text("expects_on_body_thread", "\"first expectation\"", "first expectation",
                        true) +
           "went on after the first\n" +
           failure_text("expects_on_body_thread", "\"second failure\"", "second failure") +
           "went on after the second\n"},
      {"expects_on_spawned_thread",
       failure_text("<unnamed>", "\"first on a helper\"", "first on a helper", true) +
           "helper went on\n" +
           failure_text("<unnamed>", "\"second on a helper\"", "second on a helper") +
           "body went on\n"},
      {"expects_then_aborts",
       failure_text("expects_then_aborts", "\"recorded first\"", "recorded first", true) +
           failure_text("expects_then_aborts", "\"then aborted\"", "then aborted")},
      // The guard's restore failed while the abort unwound, which the body
      // then caught.
      {"home_guard_fails_to_restore",
       failure_text("home_guard_fails_to_restore", "\"scenario failed\"", "scenario failed", true) +
           failure_text("home_guard_fails_to_restore", "HomeVarGuard::install(",
                        "failed to set environment variable `\"QOR_HOME\"` to "
                        "`\"refused:previous\"`: Cannot allocate memory (os error 12)") +
           "caught the abort\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const process::Result r = run_expectations({"--exact", c.name});
    const std::string out = masked(r.out);
    EXPECT_NE(out.find("\ntest " + c.name + " ... FAILED\n"), std::string::npos) << out;
    EXPECT_EQ(selftest::captured_output(out, c.name), c.section);
    EXPECT_TRUE(
        out.ends_with("\n" + summary_line("FAILED. 0 passed; 1 failed; 0 ignored", 1) + "\n"))
        << out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status.code, 101);
  }
}

// Expected to fail: the first recorded failure is the body's failure.
TEST(ExpectationsEndToEnd, ATestExpectedToFailIsJudgedByItsFirstRecordedFailure) {
  const process::Result r = run_expectations({"expects_in_", "--test-threads", "1"});
  const std::string out = masked(r.out);
  const std::string boom = "expects_in_boom_test_then_aborts_with_boom";
  EXPECT_NE(out.find("\ntest expects_in_any_abort_test - should panic ... ok\n"
                     "test " +
                     boom + " - should panic ... FAILED\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(selftest::captured_output(out, boom),
            failure_text(boom, "\"recorded first, not the expected text\"",
                         "recorded first, not the expected text") +
                failure_text(boom, "runner::fail(\"boom\")", "boom") +
                "note: panic did not contain expected string\n"
                "      panic message: \"recorded first, not the expected text\"\n"
                " expected substring: \"boom\"");
  EXPECT_NE(out.find(summary_line("FAILED. 1 passed; 1 failed; 0 ignored", 2)), std::string::npos)
      << out;
  EXPECT_EQ(r.status.code, 101);
}

// The helper of the first test records its failure once the second test
// runs: the first still counts as passed, its failure text names it on
// standard error, and the run fails.
TEST(ExpectationsEndToEnd, AnExpectationOnASpawnedThreadAfterTheReportFailsTheRun) {
  const process::Result r = run_expectations({"expects_late_", "--test-threads", "1"});
  const std::string out = masked(r.out);
  EXPECT_NE(out.find("\ntest expects_late_a_returns_first ... ok\n"), std::string::npos) << out;
  EXPECT_NE(out.find(summary_line("ok. 2 passed; 0 failed; 0 ignored", 2)), std::string::npos)
      << out;
  EXPECT_EQ(masked(r.err),
            "\ntest expects_late_a_returns_first failed after its result was reported, on a "
            "thread it spawned:" +
                failure_text("<unnamed>", "\"expected on a helper after its test was reported\"",
                             "expected on a helper after its test was reported", true));
  EXPECT_EQ(r.status.code, 101);
}

// A thread not started through runner::spawn works for no test: its text
// goes to standard error, the test passes, and the run fails.
TEST(ExpectationsEndToEnd, AnExpectationOutsideAnyTestFailsTheRun) {
  const process::Result r = run_expectations({"--exact", "expects_on_plain_thread"});
  const std::string out = masked(r.out);
  EXPECT_NE(out.find("\ntest expects_on_plain_thread ... ok\n"), std::string::npos) << out;
  EXPECT_NE(out.find(summary_line("ok. 1 passed; 0 failed; 0 ignored", 1)), std::string::npos)
      << out;
  EXPECT_EQ(masked(r.err), failure_text("<unnamed>", "\"expected outside any test\"",
                                        "expected outside any test", true));
  EXPECT_EQ(r.status.code, 101);
}

constexpr const char* kReason = "needs \"mav\" <live> & a network";

// The console reports show the reason where a declared ignore message shows.
TEST(SkipEndToEnd, TheConsoleReportsShowTheReason) {
  const process::Result pretty = run_expectations({"--exact", "skips_with_reason"});
  EXPECT_EQ(masked(pretty.out), "\nrunning 1 test\ntest skips_with_reason ... ignored, " +
                                    std::string(kReason) + "\n\n" +
                                    summary_line("ok. 0 passed; 0 failed; 1 ignored", 1) + "\n");
  EXPECT_EQ(pretty.err, "");
  EXPECT_EQ(pretty.status.code, 0);

  const process::Result terse = run_expectations({"--exact", "skips_with_reason", "-q"});
  EXPECT_EQ(masked(terse.out),
            "\nrunning 1 test\ni\n" + summary_line("ok. 0 passed; 0 failed; 1 ignored", 1) +
                "\ntest: skips_with_reason, ignore_message: " + kReason + "\n\n");
  EXPECT_EQ(terse.status.code, 0);
}

TEST(SkipEndToEnd, TheJsonIgnoredEventCarriesTheReasonAsMessage) {
  const process::Result r = run_expectations(
      {"-Z", "unstable-options", "--format", "json", "--exact", "skips_with_reason"});
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[2],
            R"({ "type": "test", "name": "skips_with_reason", "event": "ignored", "stdout": )"
            R"("looked for the tool\n", "message": "needs \"mav\" <live> & a network" })");
  const auto event = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(event["message"], kReason);
  EXPECT_EQ(nlohmann::json::parse(lines[3])["ignored"], 1);
  EXPECT_EQ(r.status.code, 0);
}

// Runs xmllint with `arguments` on `document` given on standard input.
process::Result run_xmllint(const std::vector<std::string>& arguments,
                            const std::string& document) {
  std::vector<std::string> all = arguments;
  all.push_back("-");
  return selftest::run_program(XMLLINT_EXE, all, selftest::clean_environment(), document);
}

// The string value of an XPath expression over `document`, without the line
// feed xmllint ends it with.
std::string xpath_string(const std::string& document, const std::string& expression) {
  const process::Result result = run_xmllint({"--xpath", "string(" + expression + ")"}, document);
  EXPECT_EQ(result.status.code, 0) << result.err;
  return result.out.substr(0, result.out.size() - 1);
}

// Every way a skip ends in one run: ignored with its reason, or failed
// when a failure came first or the skip came from a spawned thread.
TEST(SkipEndToEnd, ASkipIsIgnoredUnlessAFailureCameFirstOrAHelperSkipped) {
  const process::Result r = run_expectations({"skips_", "--test-threads", "1"});
  const std::string out = masked(r.out);
  EXPECT_NE(out.find("\ntest skips_after_expect ... FAILED\n"
                     "test skips_expected_failure - should panic ... ignored, skipped before it "
                     "could fail\n"
                     "test skips_on_spawned_thread ... FAILED\n"
                     "test skips_with_reason ... ignored, " +
                     std::string(kReason) + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(selftest::captured_output(out, "skips_after_expect"),
            failure_text("skips_after_expect", "\"recorded before the skip\"",
                         "recorded before the skip", true));
  EXPECT_EQ(selftest::captured_output(out, "skips_on_spawned_thread"),
            failure_text("<unnamed>", "runner::skip(\"from a helper\")",
                         "runner::skip must be called on the test's own thread, not on a thread "
                         "it spawned (reason: from a helper)") +
                "body went on\n");
  EXPECT_NE(out.find(summary_line("FAILED. 0 passed; 2 failed; 2 ignored", 4)), std::string::npos)
      << out;
  EXPECT_EQ(r.status.code, 101);
}

// A skipped test gets a test case with a skipped element; the document stays
// valid and counts it as skipped.
TEST(SkipEndToEnd, TheJunitDocumentHasASkippedTestCaseWithTheReason) {
  const process::Result r = run_expectations(
      {"-Z", "unstable-options", "--format", "junit", "skips_", "--test-threads", "1"});
  const process::Result lint = run_xmllint({"--noout"}, r.out);
  EXPECT_EQ(lint.status.code, 0) << lint.err << "\nin: " << r.out;
  EXPECT_NE(
      masked(r.out).find(R"(<testcase classname="unit" name="skips_with_reason" time="{secs}">)"
                         R"(<skipped message="needs &quot;mav&quot; &lt;live> &amp; a network"/>)"
                         R"(</testcase>)"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(xpath_string(r.out, "//testcase[@name='skips_with_reason']/skipped/@message"), kReason);
  EXPECT_EQ(xpath_string(r.out, "//testcase[@name='skips_expected_failure']/skipped/@message"),
            "skipped before it could fail");
  EXPECT_EQ(xpath_string(r.out, "count(//testcase)"), "4");
  EXPECT_EQ(xpath_string(r.out, "//testsuite/@skipped"), "2");
  EXPECT_EQ(xpath_string(r.out, "//testsuite/@failures"), "2");
  EXPECT_EQ(r.status.code, 101);
}

TEST(SkipEndToEnd, TheLogFileLineNamesTheReason) {
  const std::filesystem::path log = std::filesystem::path(testing::TempDir()) / "skip_log_file.txt";
  const process::Result r =
      run_expectations({"--logfile", log.native(), "--exact", "skips_with_reason"});
  EXPECT_EQ(selftest::read_file(log), "ignored: " + std::string(kReason) + " skips_with_reason\n");
  EXPECT_EQ(r.status.code, 0);
}

}  // namespace
