// runner::registry: entries and arrays of entries into one constant registry.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "runner/registry.hpp"
#include "selftest/helpers/entry_names.hpp"

namespace {

using runner::TestEntry;
using selftest::entry_names;

// Gives kFirst a function address that can be compared after the copy into the registry.
void body_a() {}

// Sets more than the name, so that a registry which carried over names alone would be noticed.
constexpr TestEntry kFirst{.name = "first", .ignore = true, .start_line = 3, .body = body_a};
constexpr TestEntry kLast{.name = "last"};
constexpr std::array<TestEntry, 2> kPair{{{.name = "pair_one"}, {.name = "pair_two"}}};
constexpr std::array<TestEntry, 0> kNone{};

TEST(RegistryItems, TakeThePlacesOfTheirEntriesInTheOrderGiven) {
  // kPair fills places 0 and 1, kFirst 2, kNone none, kLast 3, and kPair again 4 and 5: an item
  // given twice is kept twice.
  constexpr auto registry = runner::registry(kPair, kFirst, kNone, kLast, kPair);
  EXPECT_EQ(entry_names(registry), (std::vector<std::string_view>{"pair_one", "pair_two", "first",
                                                                  "last", "pair_one", "pair_two"}));
  EXPECT_TRUE(registry[2].ignore);
  EXPECT_EQ(registry[2].start_line, 3u);
  EXPECT_EQ(registry[2].body, body_a);
}

TEST(RegistryItems, ARegistryIsAnItemOfAnother) {
  constexpr auto inner = runner::registry(kFirst, kLast);
  // The inner registry is spread into its two entries, so the outer one has four.
  constexpr auto outer = runner::registry(kPair, inner);
  EXPECT_EQ(entry_names(outer),
            (std::vector<std::string_view>{"pair_one", "pair_two", "first", "last"}));
}

}  // namespace
