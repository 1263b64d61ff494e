/*
 * Checks which registry entries a run selects. Filters, skips and the ignored mode narrow the
 * registry first, and a shard then takes its share of what is left, by position. Tables of options
 * and expected names cover the single rules; the last test combines several selections with many
 * shard totals and checks that the parts add up to the whole. The registry is shared by the tests
 * and stays constant.
 */
#include "runner/exec/selection.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "selftest/helpers/shard_indexes.hpp"

namespace {

using runner::IgnoredMode;
using runner::RunOptions;
using runner::TestEntry;

constexpr runner::ExpectedFailure kAnyFailure{runner::ExpectedFailure::Kind::AnyFailure};

// The names overlap on purpose: "alpha" and "beta" are each also the start of a longer name, which
// tells substring matching from exact matching. The order matters too, as expected lists and shard
// positions follow it.
const std::array<TestEntry, 5> kRegistry{{
    {.name = "alpha"},
    {.name = "alpha_ignored", .ignore = true},
    {.name = "beta"},
    {.name = "beta_should_abort", .expected_failure = kAnyFailure},
    {.name = "gamma"},
}};

std::vector<std::string> names(const std::vector<TestEntry>& entries) {
  std::vector<std::string> result;
  for (const auto& e : entries) result.emplace_back(e.name);
  return result;
}

struct SelectionCase {
  const char* what;
  RunOptions options;
  std::vector<std::string> expected;
};

RunOptions with(std::vector<std::string> filters, std::vector<std::string> skip = {},
                bool exact = false) {
  RunOptions options;
  options.filters = std::move(filters);
  options.skip = std::move(skip);
  options.exact = exact;
  return options;
}

TEST(SelectEntries, AppliesFiltersThenSkipsKeepingRegistryOrder) {
  RunOptions exclude_expected;
  exclude_expected.exclude_should_panic = true;
  RunOptions only_ignored;
  only_ignored.ignored_mode = IgnoredMode::Only;

  // Exact matching governs skips as well as filters: skipping "alpha" exactly leaves alpha_ignored
  // in. An empty string matches every name, so as a filter it keeps everything and as a skip it
  // removes everything.
  const SelectionCase cases[] = {
      {"no settings: everything",
       {},
       {"alpha", "alpha_ignored", "beta", "beta_should_abort", "gamma"}},
      {"substring filter", with({"beta"}), {"beta", "beta_should_abort"}},
      {"any of several filters, registry order",
       with({"gamma", "alpha"}),
       {"alpha", "alpha_ignored", "gamma"}},
      {"empty filter matches all",
       with({""}),
       {"alpha", "alpha_ignored", "beta", "beta_should_abort", "gamma"}},
      {"no match", with({"zzz"}), {}},
      {"exact keeps only the equal name", with({"beta"}, {}, true), {"beta"}},
      {"exact with a partial name keeps none", with({"bet"}, {}, true), {}},
      {"skip after filter",
       with({"a"}, {"ignored"}),
       {"alpha", "beta", "beta_should_abort", "gamma"}},
      {"skip matching every name", with({}, {""}), {}},
      {"exact skip",
       with({}, {"alpha"}, true),
       {"alpha_ignored", "beta", "beta_should_abort", "gamma"}},
      {"case-sensitive", with({"ALPHA"}), {}},
      {"exclude tests expecting an abort",
       exclude_expected,
       {"alpha", "alpha_ignored", "beta", "gamma"}},
      {"only ignored", only_ignored, {"alpha_ignored"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(runner::select_entries(kRegistry, c.options)), c.expected) << c.what;
  }
}

TEST(SelectEntries, IgnoredModeDecidesTheIgnoreFlag) {
  // Exclude still selects the ignored entry but leaves its flag set; Include and Only clear the
  // flag in the returned copy.
  const auto ignore_flag = [](IgnoredMode mode) {
    RunOptions options;
    options.ignored_mode = mode;
    options.filters = {"alpha_ignored"};
    const auto selected = runner::select_entries(kRegistry, options);
    // This check does not stop the test, so at(0) below throws on an empty selection instead of
    // reading past its end.
    EXPECT_EQ(selected.size(), 1u);
    return selected.at(0).ignore;
  };
  EXPECT_TRUE(ignore_flag(IgnoredMode::Exclude));
  EXPECT_FALSE(ignore_flag(IgnoredMode::Include));
  EXPECT_FALSE(ignore_flag(IgnoredMode::Only));
  EXPECT_TRUE(kRegistry[1].ignore) << "the registry itself never changes";
}

RunOptions sharded(RunOptions options, std::uint64_t total, std::uint64_t index) {
  options.shard = runner::Shard{total, index};
  return options;
}

TEST(SelectEntries, AShardKeepsEveryNthOfTheSelectionAfterFiltersAndSkips) {
  // Shard arguments are total, then index. After skipping "ignored" the positions are alpha 0,
  // beta 1, beta_should_abort 2 and gamma 3, so index 1 of 2 keeps beta and gamma. Counting before
  // the skip would give beta_should_abort alone.
  const SelectionCase cases[] = {
      {"one shard: everything",
       sharded({}, 1, 0),
       {"alpha", "alpha_ignored", "beta", "beta_should_abort", "gamma"}},
      {"first of two", sharded({}, 2, 0), {"alpha", "beta", "gamma"}},
      {"second of two", sharded({}, 2, 1), {"alpha_ignored", "beta_should_abort"}},
      {"positions count after the skip", sharded(with({}, {"ignored"}), 2, 1), {"beta", "gamma"}},
      {"positions count after the filter", sharded(with({"beta", "gamma"}), 3, 2), {"gamma"}},
      {"more shards than tests", sharded(with({"alpha"}), 5, 3), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(runner::select_entries(kRegistry, c.options)), c.expected) << c.what;
  }
}

// Totals from one to far beyond the registry, up to the largest an engine can
// give: a position that wrapped past 2^64 would come back into range.
constexpr std::uint64_t kCount = kRegistry.size();
constexpr std::uint64_t kTwoTo32 = std::uint64_t{1} << 32;
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
// Covers totals below, equal to and just above the registry's size, then values that no longer fit
// in 32 bits.
constexpr std::uint64_t kShardTotals[] = {1, 2, 3, 4, kCount, kCount + 1, kTwoTo32, kLargest};

TEST(SelectEntries, EveryShardCountSplitsTheSelectionIntoDisjointParts) {
  RunOptions only_ignored;
  only_ignored.ignored_mode = IgnoredMode::Only;
  const std::pair<const char*, RunOptions> selections[] = {
      {"everything", {}},
      {"filters", with({"alpha", "beta"})},
      {"filters and skip", with({"a"}, {"abort"})},
      {"exact", with({"beta", "gamma"}, {}, true)},
      {"only ignored", only_ignored},
  };
  for (const auto& [what, options] : selections) {
    const std::vector<std::string> whole = names(runner::select_entries(kRegistry, options));
    for (const std::uint64_t total : kShardTotals) {
      // Counts how often each name turns up over the shards of one total.
      std::map<std::string, int> seen;
      for (const std::uint64_t index : selftest::shard_indexes(total, kCount)) {
        SCOPED_TRACE(std::string(what) + ", shard " + std::to_string(index) + " of " +
                     std::to_string(total));
        // Dealt out in turn: the k-th selected test goes to shard k mod
        // total, and each shard keeps the registry's order.
        std::vector<std::string> expected;
        for (std::size_t k = 0; k < whole.size(); ++k) {
          // With filters "a" and skip "abort" the whole is alpha, alpha_ignored, beta, gamma; for
          // a total of 3, index 0 expects alpha and gamma, from k = 0 and k = 3.
          if (k % total == index) expected.push_back(whole[k]);
        }
        const std::vector<std::string> shard =
            names(runner::select_entries(kRegistry, sharded(options, total, index)));
        EXPECT_EQ(shard, expected);
        for (const auto& name : shard) ++seen[name];
      }
      std::map<std::string, int> once;
      for (const auto& name : whole) once[name] = 1;
      // A test lost between shards would be missing from seen, and one dealt out twice would have
      // a count of 2; either makes the maps differ.
      EXPECT_EQ(seen, once) << what << ", " << total
                            << " shards: each selected test in exactly one shard";
    }
  }
}

}  // namespace
