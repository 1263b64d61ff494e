// The registry of auto_pick_integration: its entries, their order, and
// positions that are true for the source file they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/registry.hpp"

namespace {

using auto_pick::registry;

std::vector<std::string> source_lines(std::string_view relative_path) {
  std::ifstream file(std::string(PROJECT_SOURCE_ROOT) + "/" + std::string(relative_path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(Registry, HoldsTheFourScenariosInAscendingByteOrderOfName) {
  std::vector<std::string_view> names;
  for (const runner::TestEntry& entry : registry) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "coexists_with_lumenfold_reorientation_on_clear",
                       "emits_auto_pick_on_clean_startup",
                       "rejects_silently_when_handoff_child",
                       "rejects_tessel_wrapper_agent_type",
                   }));
  // Checks the order independently of the list above, so adding a scenario out of order to both
  // the registry and that list still fails.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(Registry, EveryEntryIsAPlainIntegrationTestOfTheScenarioFile) {
  for (const runner::TestEntry& entry : registry) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.source_path, "tests/auto_pick_integration.cpp");
    EXPECT_EQ(entry.test_type, runner::TestType::Integration);
    EXPECT_FALSE(entry.ignore);
    EXPECT_FALSE(entry.ignore_message.has_value());
    EXPECT_TRUE(entry.expected_failure.is_none());
    EXPECT_FALSE(entry.compile_fail);
    EXPECT_FALSE(entry.no_run);
    EXPECT_NE(entry.body, nullptr);
  }
}

// The positions come from the compiler through QOR_TEST: the file name is
// project-relative, and each position is that of the name in the macro.
TEST(Registry, PositionsAreThoseOfTheNamesInTheirDeclarations) {
  // An assertion must follow, since an unreadable file would otherwise show up only as positions
  // out of range.
  const std::vector<std::string> lines = source_lines("tests/auto_pick_integration.cpp");
  ASSERT_FALSE(lines.empty()) << "cannot read the scenario source";
  for (const runner::TestEntry& entry : registry) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.end_line, entry.start_line);
    // The end column is one past the name: a name of 32 characters that starts at column 10 ends
    // at column 42.
    EXPECT_EQ(entry.end_col - entry.start_col, entry.name.size());
    // Lines and columns count from 1. These bounds are assertions because the code below subtracts
    // 1 and uses the results as an index and as substring offsets.
    ASSERT_GE(entry.start_line, 1u);
    ASSERT_LE(entry.start_line, lines.size());
    ASSERT_GE(entry.start_col, 1u);
    const std::string& line = lines[entry.start_line - 1];
    // "QOR_TEST({name}, kScenario) {"
    EXPECT_EQ(line.substr(0, entry.start_col - 1), "QOR_TEST(") << line;
    // The rest of the line must match to its end, so each declaration has to stay on one line in
    // exactly this layout.
    EXPECT_EQ(line.substr(entry.start_col - 1), std::string(entry.name) + ", kScenario) {") << line;
  }
}

}  // namespace
