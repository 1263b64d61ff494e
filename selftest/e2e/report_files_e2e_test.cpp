// The JUnit and JSON report files that QOR_JUNIT_FILE (or XML_OUTPUT_FILE)
// and QOR_JSON_FILE ask for, end to end through the sample program: each
// file holds what the single-format run prints, and the console stays as it
// was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/run_program.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;
using Args = std::vector<std::string>;

using selftest::read_file;

// Lists the direct children, names starting with a dot included, so a leftover temporary file
// shows up in the comparisons. The set removes the directory's arbitrary order.
std::set<std::string> entries_of(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Durations, thread ids and source locations vary from run to run.
std::string masked(const std::string& report) {
  return selftest::mask_report_times(report);
}

// The extra variables are applied last, so a caller can replace any variable of the clean
// environment, the preview switch included.
process::Result run_sample(const Args& arguments, const Env& extra = {}) {
  Env env = selftest::clean_environment();
  env["QOR_TEST_PREVIEW"] = "1";
  for (const auto& [name, value] : extra) env[name] = value;
  return selftest::run_program(RUNNER_SAMPLE_EXE, arguments, env);
}

// The first list is taken by value, so the caller's list is unchanged and can be extended again
// for the next run.
Args joined(Args first, const Args& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class ReportFiles : public testing::Test {
 protected:
  fs::path junit() const { return dir_.path() / "report.xml"; }
  fs::path json() const { return dir_.path() / "report.json"; }

  const support::ScratchHome dir_ = support::scratch_directory();
};

// The cases are written by position, so the order of the fields matters: in JsonReportingTime the
// trailing true is report_time, and to set show_output a case must spell out report_time first.
struct FilesCase {
  const char* label;
  Args console;                // the console's format
  const char* junit_variable;  // the variable that names the JUnit file
  bool report_time = false;    // --report-time on the command line
  bool show_output = false;    // --show-output on the command line
};

// GoogleTest finds this by argument-dependent lookup and shows the label in its messages instead
// of the raw bytes of the struct.
void PrintTo(const FilesCase& c, std::ostream* os) {
  *os << c.label;
}

// The parameter comes in through WithParamInterface because ReportFiles already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class FilesBesideTheConsole : public ReportFiles, public testing::WithParamInterface<FilesCase> {};

// Passing, failing, ignored tests and hostile output, one at a time so that
// every run reports them in the same order.
const Args kTests = {"--test-threads", "1",        "layout_",     "prints_",
                     "throws_",        "ignored_", "expect_abort"};

// Compares one run that writes both files with three runs that each print a single format. The
// common arguments are the same for all four, so any difference left after masking comes from the
// report files.
TEST_P(FilesBesideTheConsole, EachHoldsWhatItsSingleFormatRunPrints) {
  const FilesCase& c = GetParam();
  Args common = joined({"-Z", "unstable-options"}, kTests);
  if (c.report_time) common.push_back("--report-time");
  if (c.show_output) common.push_back("--show-output");

  const process::Result with_files =
      run_sample(joined(common, c.console),
                 {{c.junit_variable, junit().string()}, {"QOR_JSON_FILE", json().string()}});
  const process::Result console_alone = run_sample(joined(common, c.console));
  // The JUnit file carries measured times even when the command line does not ask for them, so its
  // reference run needs --report-time. It is added only where the common arguments lack it, to
  // avoid passing it twice.
  const process::Result junit_alone =
      run_sample(joined(common, c.report_time ? Args{"--format", "junit"}
                                              : Args{"--format", "junit", "--report-time"}));
  // Nothing is added here: the JSON file follows the command line, so its exec_time members are
  // expected only in the case that asks for --report-time.
  const process::Result json_alone = run_sample(joined(common, {"--format", "json"}));

  EXPECT_EQ(masked(with_files.out), masked(console_alone.out));
  EXPECT_EQ(masked(with_files.err), masked(console_alone.err));
  EXPECT_EQ(with_files.status.code, 101);
  EXPECT_EQ(console_alone.status.code, 101);

  const std::string junit_file = read_file(junit());
  EXPECT_EQ(masked(junit_file), masked(junit_alone.out));
  // The file always carries the measured times, never the zero of an
  // untimed test.
  EXPECT_EQ(junit_file.find(" time=\"0\""), std::string::npos) << junit_file;
  // Masking hides the times, so the raw text is searched. A measured time such as 0.003 matches
  // this pattern but not the one above, and at least one test case must have such a time.
  EXPECT_NE(junit_file.find(" time=\"0."), std::string::npos) << junit_file;
  EXPECT_EQ(masked(read_file(json())), masked(json_alone.out));
  // Nothing else is left beside them: no temporary document.
  EXPECT_EQ(entries_of(dir_.path()), (std::set<std::string>{"report.json", "report.xml"}));
}

// The labels become part of the test names, so they must be unique and made of letters, digits and
// underscores. Between them the cases use both variables that can name the JUnit file.
INSTANTIATE_TEST_SUITE_P(
    , FilesBesideTheConsole,
    testing::Values(
        FilesCase{"Pretty", {}, "QOR_JUNIT_FILE"}, FilesCase{"Terse", {"-q"}, "QOR_JUNIT_FILE"},
        FilesCase{"JsonReportingTime", {"--format", "json"}, "XML_OUTPUT_FILE", true},
        FilesCase{"JunitShowingOutput", {"--format", "junit"}, "XML_OUTPUT_FILE", false, true}),
    [](const testing::TestParamInfo<FilesCase>& info) { return std::string(info.param.label); });

TEST_F(ReportFiles, QorJunitFileWinsOverXmlOutputFileAndEmptyValuesAreUnset) {
  const fs::path other = dir_.path() / "other.xml";
  const process::Result both = run_sample(
      {"layout_a"}, {{"QOR_JUNIT_FILE", junit().string()}, {"XML_OUTPUT_FILE", other.string()}});
  EXPECT_EQ(both.status.code, 0) << both.err;
  EXPECT_TRUE(fs::exists(junit()));
  EXPECT_FALSE(fs::exists(other));
  // The first report is removed so that the listing at the end shows only what the second run
  // wrote.
  fs::remove(junit());

  // If an empty QOR_JUNIT_FILE counted as set, it would still win over XML_OUTPUT_FILE and
  // other.xml would be missing.
  const process::Result empty = run_sample(
      {"layout_a"},
      {{"QOR_JUNIT_FILE", ""}, {"XML_OUTPUT_FILE", other.string()}, {"QOR_JSON_FILE", ""}});
  EXPECT_EQ(empty.status.code, 0) << empty.err;
  EXPECT_EQ(entries_of(dir_.path()), (std::set<std::string>{"other.xml"}));
}

TEST_F(ReportFiles, AListingWritesNone) {
  const Env files = {{"QOR_JUNIT_FILE", junit().string()}, {"QOR_JSON_FILE", json().string()}};
  const process::Result listing = run_sample({"--list", "layout_"}, files);
  // A listing holds no times, so it is compared unmasked with the listing of a run that asks for
  // no files.
  EXPECT_EQ(listing.out, run_sample({"--list", "layout_"}).out);
  EXPECT_EQ(listing.status.code, 0);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(ReportFiles, APathThatCannotBeCreatedStopsTheRunBeforeAnyTest) {
  // The parent directory is never created, so opening the file fails with ENOENT. The last case
  // names the scratch directory itself instead, which exists but cannot be opened as a file.
  const fs::path missing = dir_.path() / "missing" / "report";
  const struct {
    const char* variable;
    std::string path;
    const char* error;
  } cases[] = {
      {"QOR_JUNIT_FILE", missing.string(), "No such file or directory (os error 2)"},
      {"XML_OUTPUT_FILE", missing.string(), "No such file or directory (os error 2)"},
      {"QOR_JSON_FILE", missing.string(), "No such file or directory (os error 2)"},
      {"QOR_JSON_FILE", dir_.path().string(), "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    const process::Result r = run_sample({"layout_"}, {{c.variable, c.path}});
    EXPECT_EQ(r.status.code, 101);
    // Not even the opening line of the console may appear, which shows that the paths are tried
    // before the run reports anything.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: cannot create " + std::string(c.variable) + " \"" + c.path +
                         "\": " + c.error + "\n");
  }
  // The missing parent must not have been created on the way to the error either.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace
