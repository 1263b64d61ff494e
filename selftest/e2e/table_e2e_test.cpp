// Tables of cases end to end, through the table sample: each row is listed,
// selected, run and reported under its own name, at its own position.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/report_sections.hpp"
#include "selftest/helpers/run_program.hpp"

namespace {

using Env = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

// Runs the table sample on top of a clean environment, so variables set in the caller's shell
// cannot change what the tests below see.
process::Result run_sample(const std::vector<std::string>& args, const Env& extra = {}) {
  Env env = selftest::clean_environment();
  // An entry in `extra` replaces one of the same name in the clean environment.
  for (const auto& [name, value] : extra) env[name] = value;
  return selftest::run_program(TABLE_SAMPLE_EXE, args, env);
}

// Blank lines are kept and a final newline adds no extra element, so index i is always line i + 1
// of the text. row_position and the JSON test rely on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names in a pretty listing, in its order.
Names listed(const std::string& listing) {
  Names names;
  for (const std::string& line : lines_of(listing)) {
    // The search runs from the right, so only the suffix is cut: "is_even::two: test" gives
    // "is_even::two". The blank line and the closing count hold no ": test" and are skipped.
    const std::size_t end = line.rfind(": test");
    if (end != std::string::npos) names.push_back(line.substr(0, end));
  }
  return names;
}

// The order matters: the listing tests compare by position. The plain test must stay last, because
// the JSON test leaves out the final entry.
const Names kAllTests = {
    "is_even::two",       "is_even::three",       "is_even::four",      "is_even::huge",
    "sorts_lines::empty", "sorts_lines::numbers", "sorts_lines::words", "stands_alone",
};

TEST(TableEndToEnd, EveryRowIsListedAsATestInRegistryOrder) {
  const process::Result r = run_sample({"--list"});
  std::string expected;
  for (const std::string& name : kAllTests) expected += name + ": test\n";
  // The whole output is compared, so an extra, missing or reordered line fails.
  EXPECT_EQ(r.out, expected + "\n8 tests, 0 benchmarks\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status.code, 0);
}

// The 1-based line and column of the row name `row` between its quotes in
// the sample's source; {0, 0} when it is not there.
std::pair<int, int> row_position(const std::string& row) {
  const std::vector<std::string> lines =
      lines_of(selftest::read_file(PROJECT_SOURCE_ROOT "/selftest/programs/table_sample.cpp"));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The brace, quotes and comma keep a row name from matching as part of a longer one. The first
    // match wins, so row names must be unique across the sample's tables.
    const std::size_t at = lines[i].find("{\"" + row + "\",");
    // `at` is the 0-based index of the brace. The name starts two characters later, and counting
    // from 1 adds one more: a brace at index 4 puts the name at column 7.
    if (at != std::string::npos) return {static_cast<int>(i + 1), static_cast<int>(at + 3)};
  }
  return {0, 0};
}

TEST(TableEndToEnd, TheJsonListingPlacesEachRowAtItsName) {
  const process::Result r = run_sample({"--list", "--format", "json", "-Z", "unstable-options"},
                                       {{"QOR_TEST_PREVIEW", "1"}});
  EXPECT_EQ(r.status.code, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  // One line comes before the entries and one after them, hence the 2 and the i + 1 below. A fatal
  // check, since the loop indexes `lines` without further tests.
  ASSERT_EQ(lines.size(), kAllTests.size() + 2) << r.out;
  // Every row; the last test is a plain one.
  for (std::size_t i = 0; i + 1 < kAllTests.size(); ++i) {
    const std::string& name = kAllTests[i];
    SCOPED_TRACE(name);
    // "is_even::two" has "::" at 7, so the row name starts at 9. A name without "::" would not
    // work here, which is why the loop stops before the plain test.
    const std::string row = name.substr(name.find("::") + 2);
    const auto [line, col] = row_position(row);
    ASSERT_GT(line, 0) << row << " is not in the sample";
    const bool ignored = row == "huge";
    // The end column is one past the last character: "two" at column 7 ends at 10.
    EXPECT_EQ(lines[i + 1],
              R"({ "type": "test", "event": "discovered", "name": ")" + name + R"(", "ignore": )" +
                  (ignored ? "true" : "false") + R"(, "ignore_message": ")" +
                  (ignored ? "takes a while" : "") +
                  R"(", "source_path": "selftest/programs/table_sample.cpp", "start_line": )" +
                  std::to_string(line) + R"(, "start_col": )" + std::to_string(col) +
                  R"(, "end_line": )" + std::to_string(line) + R"(, "end_col": )" +
                  std::to_string(col + static_cast<int>(row.size())) + " }");
  }
}

TEST(TableEndToEnd, RowsAreSelectedByTheirNames) {
  struct Case {
    std::vector<std::string> args;
    Names expected;
  };
  // A bare filter matches anywhere in the full name, so "::t" finds two and three but not four.
  // With --exact the table's own name selects nothing, and that still exits with 0.
  const Case cases[] = {
      {{"sorts_lines"}, {"sorts_lines::empty", "sorts_lines::numbers", "sorts_lines::words"}},
      {{"::t"}, {"is_even::two", "is_even::three"}},
      {{"--exact", "is_even::four"}, {"is_even::four"}},
      {{"--exact", "is_even"}, {}},
      {{"--skip", "is_even", "--skip", "sorts_lines::"}, {"stands_alone"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Taken before --list is added, so the trace shows the case's last argument.
    SCOPED_TRACE(args.back());
    args.push_back("--list");
    const process::Result r = run_sample(args);
    EXPECT_EQ(listed(r.out), c.expected);
    EXPECT_EQ(r.status.code, 0);
  }
}

TEST(TableEndToEnd, ARowSelectedExactlyRunsAlone) {
  const process::Result r = run_sample({"--exact", "sorts_lines::numbers"});
  EXPECT_EQ(selftest::mask_volatile(r.out),
            "\nrunning 1 test\ntest sorts_lines::numbers ... ok\n\ntest result: ok. 1 passed; 0 "
            "failed; 0 ignored; 0 measured; 7 filtered out; finished in {secs}s\n\n");
  EXPECT_EQ(r.status.code, 0);
}

TEST(TableEndToEnd, AFailingRowIsReportedUnderItsOwnName) {
  // One thread keeps the result lines in registry order, which the search for four adjacent lines
  // needs.
  const process::Result r = run_sample({"is_even", "--test-threads", "1"});
  const std::string out = selftest::mask_volatile(r.out);
  EXPECT_NE(out.find("test is_even::two ... ok\n"
                     "test is_even::three ... FAILED\n"
                     "test is_even::four ... ok\n"
                     "test is_even::huge ... ignored, takes a while\n"),
            std::string::npos)
      << out;
  const auto section = selftest::captured_output(out, "is_even::three");
  ASSERT_TRUE(section.has_value()) << out;
  EXPECT_NE(section->find("thread 'is_even::three' ({tid}) panicked at {location}:\n3 is odd\n"),
            std::string::npos)
      << *section;
  // Of the four rows, two and four pass, three fails and huge is ignored.
  EXPECT_NE(out.find("\nfailures:\n    is_even::three\n\ntest result: FAILED. 2 passed; 1 failed; "
                     "1 ignored;"),
            std::string::npos)
      << out;
  EXPECT_EQ(r.status.code, 101);
}

}  // namespace
