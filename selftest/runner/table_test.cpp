// Tables of cases: each row an entry of its own, with its name, options,
// body and the position of its name in this file, as this compiler gives it.
#include "runner/table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "runner/exec/declared_tests.hpp"
#include "selftest/helpers/entry_names.hpp"

namespace {

using runner::TestEntry;
using selftest::entry_names;

// What the row bodies were called with, in calling order.
std::vector<int> seen_values;

constexpr runner::TestOptions kIntegration{.test_type = runner::TestType::Integration};

// Rows laid out in each way a table may hold them: indented differently,
// with options, the name on a line after the row's brace.
// clang-format off
constexpr runner::Row<int> records_value_rows[] = {
    {"one", 1},
  {"two", 2, {.ignore = true, .ignore_message = "not today"}},
        {"three", 3, kIntegration},
    {
        "four", 4},
    {"five", 5, {.expected_failure = {runner::ExpectedFailure::Kind::FailureContaining, "x"}}},
};
// clang-format on
QOR_TABLE(records_value, records_value_rows, int value) {
  seen_values.push_back(value);
}

// A std::array of rows, and a body that takes its value by reference.
struct Pair {
  int left;
  int right;
};
constexpr std::array<runner::Row<Pair>, 2> adds_pair_rows{{{"small", {1, 2}}, {"large", {7, 8}}}};
QOR_TABLE(adds_pair, adds_pair_rows, const Pair& pair) {
  seen_values.push_back(pair.left + pair.right);
}

std::vector<std::string> source_lines() {
  std::ifstream file(PROJECT_SOURCE_ROOT "/selftest/runner/table_test.cpp");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(Table, EachRowIsATestNamedTableThenRow) {
  EXPECT_EQ(entry_names(records_value_table),
            (std::vector<std::string_view>{"records_value::one", "records_value::two",
                                           "records_value::three", "records_value::four",
                                           "records_value::five"}));
  EXPECT_EQ(entry_names(adds_pair_table),
            (std::vector<std::string_view>{"adds_pair::small", "adds_pair::large"}));
}

TEST(Table, EachRowCarriesItsOwnOptions) {
  const TestEntry& plain = records_value_table[0];
  EXPECT_FALSE(plain.ignore);
  EXPECT_FALSE(plain.ignore_message.has_value());
  EXPECT_EQ(plain.test_type, runner::TestType::Unit);
  EXPECT_TRUE(plain.expected_failure.is_none());

  const TestEntry& ignored = records_value_table[1];
  EXPECT_TRUE(ignored.ignore);
  EXPECT_EQ(ignored.ignore_message, "not today");
  EXPECT_EQ(records_value_table[2].test_type, runner::TestType::Integration);
  const runner::ExpectedFailure& expected = records_value_table[4].expected_failure;
  EXPECT_EQ(expected.kind, runner::ExpectedFailure::Kind::FailureContaining);
  EXPECT_EQ(expected.text, "x");
}

TEST(Table, EachRowHasABodyOfItsOwnThatCallsTheTableWithItsValue) {
  seen_values.clear();
  for (const TestEntry& entry : records_value_table) entry.body();
  for (const TestEntry& entry : adds_pair_table) entry.body();
  EXPECT_EQ(seen_values, (std::vector<int>{1, 2, 3, 4, 5, 3, 15}));

  std::vector<void (*)()> bodies;
  for (const TestEntry& entry : records_value_table) bodies.push_back(entry.body);
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(std::adjacent_find(bodies.begin(), bodies.end()), bodies.end());
}

// The position is that of the row's name between its quotes.
TEST(Table, EachRowIsPlacedAtItsName) {
  const std::vector<std::string> lines = source_lines();
  ASSERT_FALSE(lines.empty()) << "cannot read the table's source";
  std::vector<TestEntry> entries(records_value_table.begin(), records_value_table.end());
  entries.insert(entries.end(), adds_pair_table.begin(), adds_pair_table.end());
  for (const TestEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const std::string_view row = entry.name.substr(entry.name.find("::") + 2);
    EXPECT_EQ(entry.source_path, "selftest/runner/table_test.cpp");
    EXPECT_EQ(entry.end_line, entry.start_line);
    EXPECT_EQ(entry.end_col - entry.start_col, row.size());
    ASSERT_GE(entry.start_line, 1u);
    ASSERT_LE(entry.start_line, lines.size());
    ASSERT_GE(entry.start_col, 2u);
    const std::string& line = lines[entry.start_line - 1];
    EXPECT_EQ(line.substr(entry.start_col - 2, row.size() + 2), "\"" + std::string(row) + "\"")
        << line;
  }
}

TEST(Table, EveryRowIsRecordedAtLinkTime) {
  const std::vector<const TestEntry*> declared = runner::linked_declarations();
  for (const TestEntry& entry : records_value_table) {
    SCOPED_TRACE(entry.name);
    EXPECT_NE(std::find(declared.begin(), declared.end(), &entry), declared.end());
  }
}

TEST(Table, RowNamesDifferUnlessTwoRowsShareOne) {
  constexpr runner::Row<int> distinct[] = {{"a", 1}, {"ab", 2}, {"b", 3}};
  constexpr runner::Row<int> repeated[] = {{"a", 1}, {"b", 2}, {"a", 3}};
  EXPECT_TRUE(runner::row_names_differ(distinct));
  EXPECT_FALSE(runner::row_names_differ(repeated));
}

}  // namespace
