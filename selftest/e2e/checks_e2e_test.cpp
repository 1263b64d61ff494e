// The failure texts of the value checks and expectations end to end: the
// checks program runs once per report format, and each failing test's
// section, JSON stdout and JUnit system-out must carry its texts byte for
// byte, each at the line of its check.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/report_sections.hpp"
#include "selftest/helpers/run_program.hpp"

namespace {

using nlohmann::ordered_json;

const std::string kNote =
    "note: run with `QOR_BACKTRACE=1` environment variable to display a backtrace\n";

// A failure text as a test captures it, its thread id and location masked.
std::string failure_text(const std::string& test, const std::string& message) {
  return "\nthread '" + test + "' ({tid}) panicked at {location}:\n" + message + "\n";
}

struct FailingTest {
  std::string test;
  std::string output;              // what it captured, masked
  std::vector<int> failure_lines;  // where its failures are, counted from its name's line
};

// One check at the first line of the body.
FailingTest failed_check(const std::string& test, const std::string& message) {
  return {test, failure_text(test, message), {1}};
}

// The failing tests in registry order.
const std::vector<FailingTest> kFailingTests = {
    // The run's first failure text carries the note.
    {"check_eq_numbers",
     failure_text("check_eq_numbers", "check_eq failed\n  left: 4\n right: 5") + kNote,
     {1}},
    failed_check("check_eq_lines",
                 "check_eq failed: the greeting\n"
                 "  left: \"one\\ntwo\\n\"\n"
                 " right: \"one\\nton\\n\"\n"
                 "first difference at byte 5 (line 2):\n"
                 "  left line: \"two\\n\"\n"
                 " right line: \"ton\\n\""),
    failed_check("check_eq_awkward_bytes",
                 "check_eq failed\n"
                 "  left: \"tab\\there\\u{1}\"\n"
                 " right: \"tab\\there\\x{ff}\"\n"
                 "first difference at byte 8 (line 1):\n"
                 "  left line: \"tab\\there\\u{1}\"\n"
                 " right line: \"tab\\there\\x{ff}\""),
    failed_check("check_ne_ranges", "check_ne failed: must differ\n  left: {1, 2}\n right: {1, 2}"),
    failed_check("check_lt_mixed_signs", "check_lt failed\n  left: 0\n right: -1"),
    failed_check("check_le_optional", "check_le failed\n  left: 3\n right: 2"),
    failed_check("check_gt_strings",
                 "check_gt failed: fruit order\n"
                 "  left: \"apple\"\n"
                 " right: \"banana\"\n"
                 "first difference at byte 0 (line 1):\n"
                 "  left line: \"apple\"\n"
                 " right line: \"banana\""),
    failed_check("check_ge_floating",
                 "check_ge failed\n  left: 5.551115123125783e-17\n right: 0.1"),
    failed_check("check_contains_part",
                 "check_contains failed\n"
                 "  text: \"{\\\"kind\\\": \\\"startup\\\"}\"\n"
                 "  part: \"<qor-live-auto-pick>\""),
    // Expectations let the body go on: it prints between them, and the one
    // that holds adds nothing.
    {"expect_several_then_goes_on",
     failure_text("expect_several_then_goes_on", "expect_eq failed\n  left: 4\n right: 5") +
         failure_text("expect_several_then_goes_on",
                      "expect_contains failed: the source\n"
                      "  text: \"startup\"\n"
                      "  part: \"clear\"") +
         "still running after two expectations\n" +
         failure_text("expect_several_then_goes_on",
                      "expect_lt failed\n"
                      "  left: \"b\"\n"
                      " right: \"a\"\n"
                      "first difference at byte 0 (line 1):\n"
                      "  left line: \"b\"\n"
                      " right line: \"a\""),
     {1, 2, 4}},
    // The value's operator<< threw: its reason stands in for it, and the
    // expectation after it still reports.
    {"expect_unprintable_then_goes_on",
     failure_text("expect_unprintable_then_goes_on",
                  "expect_ne failed\n"
                  "  left: (the value could not be printed: the printer gave up)\n"
                  " right: (the value could not be printed: the printer gave up)") +
         "still running after the unprintable value\n" +
         failure_text("expect_unprintable_then_goes_on", "expect_eq failed\n  left: 1\n right: 2"),
     {1, 3}},
};

process::Result run_checks(const std::vector<std::string>& format) {
  std::map<std::string, std::string> env = selftest::clean_environment();
  env["QOR_TEST_PREVIEW"] = "1";
  std::vector<std::string> arguments = {"-Z", "unstable-options", "--test-threads", "1"};
  arguments.insert(arguments.end(), format.begin(), format.end());
  return selftest::run_program(CHECKS_PROGRAM_EXE, arguments, env);
}

std::vector<ordered_json> json_lines(const std::string& out) {
  std::vector<ordered_json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(ordered_json::parse(line, nullptr, /*allow_exceptions=*/false));
  }
  return lines;
}

// The string value of an XPath expression over `document`, by xmllint.
std::string xpath_string(const std::string& document, const std::string& expression) {
  const process::Result result =
      selftest::run_program(XMLLINT_EXE, {"--xpath", "string(" + expression + ")", "-"},
                            selftest::clean_environment(), document);
  EXPECT_EQ(result.status.code, 0) << result.err;
  // xmllint ends what it prints with a line feed.
  return result.out.substr(0, result.out.size() - 1);
}

TEST(ChecksEndToEnd, PrettyReportShowsEachFailureAtItsLine) {
  const process::Result run = run_checks({});
  EXPECT_EQ(run.status.code, 101) << run.err;
  EXPECT_NE(run.out.find("test result: FAILED. 1 passed; 11 failed;"), std::string::npos)
      << run.out;

  const process::Result listing = run_checks({"--format", "json", "--list"});
  std::map<std::string, int> declared_line;
  for (const ordered_json& line : json_lines(listing.out)) {
    if (line.value("event", "") == "discovered") {
      declared_line[line.value("name", "")] = line.value("start_line", 0);
    }
  }

  for (const FailingTest& failing : kFailingTests) {
    const std::optional<std::string> output = selftest::captured_output(run.out, failing.test);
    ASSERT_TRUE(output.has_value()) << failing.test << " has no section in:\n" << run.out;
    EXPECT_EQ(selftest::mask_volatile(*output), failing.output) << failing.test;
    std::size_t from = 0;
    for (const int line : failing.failure_lines) {
      const std::string location = "panicked at selftest/programs/checks_program.cpp:" +
                                   std::to_string(declared_line[failing.test] + line) + ":";
      from = output->find(location, from);
      EXPECT_NE(from, std::string::npos) << failing.test << " at " << location << ": " << *output;
    }
  }
}

TEST(ChecksEndToEnd, JsonStreamCarriesEachFailureText) {
  const process::Result run = run_checks({"--format", "json"});
  EXPECT_EQ(run.status.code, 101) << run.err;
  std::map<std::string, std::string> failed_output;
  for (const ordered_json& line : json_lines(run.out)) {
    ASSERT_TRUE(line.is_object()) << run.out;
    if (line.value("event", "") == "failed" && line.value("type", "") == "test") {
      failed_output[line.value("name", "")] = line.value("stdout", "");
    }
  }
  EXPECT_EQ(failed_output.size(), kFailingTests.size()) << run.out;
  for (const FailingTest& failing : kFailingTests) {
    EXPECT_EQ(selftest::mask_volatile(failed_output[failing.test]), failing.output) << failing.test;
  }
}

TEST(ChecksEndToEnd, JunitDocumentCarriesEachFailureText) {
  const process::Result run = run_checks({"--format", "junit"});
  EXPECT_EQ(run.status.code, 101) << run.err;
  EXPECT_EQ(xpath_string(run.out, "count(//testcase/failure)"),
            std::to_string(kFailingTests.size()));
  for (const FailingTest& failing : kFailingTests) {
    EXPECT_EQ(selftest::mask_volatile(
                  xpath_string(run.out, "//testcase[@name=\"" + failing.test + "\"]/system-out")),
              failing.output)
        << failing.test;
  }
}

}  // namespace
