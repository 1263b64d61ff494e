// The failure texts of the value checks end to end: the checks program runs
// once per report format, and each failing test's section, JSON stdout and
// JUnit system-out must carry its check's text byte for byte, at the line of
// the check.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "selftest/report_masking.hpp"
#include "selftest/report_sections.hpp"
#include "selftest/run_program.hpp"

namespace {

using nlohmann::ordered_json;
using selftest::ProgramResult;

struct FailedCheck {
  std::string test;
  std::string message;
};

// The failing tests in registry order, each with the text its check writes.
const std::vector<FailedCheck> kFailedChecks = {
    {"check_eq_numbers", "check_eq failed\n  left: 4\n right: 5"},
    {"check_eq_lines",
     "check_eq failed: the greeting\n"
     "  left: \"one\\ntwo\\n\"\n"
     " right: \"one\\nton\\n\"\n"
     "first difference at byte 5 (line 2):\n"
     "  left line: \"two\\n\"\n"
     " right line: \"ton\\n\""},
    {"check_eq_awkward_bytes",
     "check_eq failed\n"
     "  left: \"tab\\there\\u{1}\"\n"
     " right: \"tab\\there\\x{ff}\"\n"
     "first difference at byte 8 (line 1):\n"
     "  left line: \"tab\\there\\u{1}\"\n"
     " right line: \"tab\\there\\x{ff}\""},
    {"check_ne_ranges", "check_ne failed: must differ\n  left: {1, 2}\n right: {1, 2}"},
    {"check_lt_mixed_signs", "check_lt failed\n  left: 0\n right: -1"},
    {"check_le_optional", "check_le failed\n  left: 3\n right: 2"},
    {"check_gt_strings",
     "check_gt failed: fruit order\n"
     "  left: \"apple\"\n"
     " right: \"banana\"\n"
     "first difference at byte 0 (line 1):\n"
     "  left line: \"apple\"\n"
     " right line: \"banana\""},
    {"check_ge_floating", "check_ge failed\n  left: 5.551115123125783e-17\n right: 0.1"},
    {"check_contains_part",
     "check_contains failed\n"
     "  text: \"{\\\"kind\\\": \\\"startup\\\"}\"\n"
     "  part: \"<qor-live-auto-pick>\""},
};

const std::string kNote =
    "note: run with `QOR_BACKTRACE=1` environment variable to display a backtrace\n";

// What a failing test captured, its location masked: its check's failure text
// (and, for the run's first abort, the note).
std::string expected_output(std::size_t index) {
  const FailedCheck& check = kFailedChecks[index];
  return "\nthread '" + check.test + "' ({tid}) panicked at {location}:\n" + check.message + "\n" +
         (index == 0 ? kNote : "");
}

ProgramResult run_checks(const std::vector<std::string>& format) {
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
  const ProgramResult result =
      selftest::run_program(XMLLINT_EXE, {"--xpath", "string(" + expression + ")", "-"},
                            selftest::clean_environment(), document);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // xmllint ends what it prints with a line feed.
  return result.out.substr(0, result.out.size() - 1);
}

TEST(ChecksEndToEnd, PrettyReportShowsEachCheckAtItsLine) {
  const ProgramResult run = run_checks({});
  EXPECT_EQ(run.exit_code, 101) << run.err;
  EXPECT_NE(run.out.find("test result: FAILED. 1 passed; 9 failed;"), std::string::npos) << run.out;

  // Each check is the first line of its test's body, the line after its name.
  const ProgramResult listing = run_checks({"--format", "json", "--list"});
  std::map<std::string, int> declared_line;
  for (const ordered_json& line : json_lines(listing.out)) {
    if (line.value("event", "") == "discovered") {
      declared_line[line.value("name", "")] = line.value("start_line", 0);
    }
  }

  for (std::size_t i = 0; i < kFailedChecks.size(); ++i) {
    const std::string& test = kFailedChecks[i].test;
    const std::optional<std::string> output = selftest::captured_output(run.out, test);
    ASSERT_TRUE(output.has_value()) << test << " has no section in:\n" << run.out;
    EXPECT_EQ(selftest::mask_volatile(*output), expected_output(i)) << test;
    const std::string location =
        "panicked at selftest/checks_program.cpp:" + std::to_string(declared_line[test] + 1) + ":";
    EXPECT_NE(output->find(location), std::string::npos) << test << ": " << *output;
  }
}

TEST(ChecksEndToEnd, JsonStreamCarriesEachCheckText) {
  const ProgramResult run = run_checks({"--format", "json"});
  EXPECT_EQ(run.exit_code, 101) << run.err;
  std::map<std::string, std::string> failed_output;
  for (const ordered_json& line : json_lines(run.out)) {
    ASSERT_TRUE(line.is_object()) << run.out;
    if (line.value("event", "") == "failed" && line.value("type", "") == "test") {
      failed_output[line.value("name", "")] = line.value("stdout", "");
    }
  }
  EXPECT_EQ(failed_output.size(), kFailedChecks.size()) << run.out;
  for (std::size_t i = 0; i < kFailedChecks.size(); ++i) {
    const std::string& test = kFailedChecks[i].test;
    EXPECT_EQ(selftest::mask_volatile(failed_output[test]), expected_output(i)) << test;
  }
}

TEST(ChecksEndToEnd, JunitDocumentCarriesEachCheckText) {
  const ProgramResult run = run_checks({"--format", "junit"});
  EXPECT_EQ(run.exit_code, 101) << run.err;
  EXPECT_EQ(xpath_string(run.out, "count(//testcase/failure)"),
            std::to_string(kFailedChecks.size()));
  for (std::size_t i = 0; i < kFailedChecks.size(); ++i) {
    const std::string& test = kFailedChecks[i].test;
    EXPECT_EQ(selftest::mask_volatile(
                  xpath_string(run.out, "//testcase[@name=\"" + test + "\"]/system-out")),
              expected_output(i))
        << test;
  }
}

}  // namespace
