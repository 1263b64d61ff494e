#include "runner/exec/selection.hpp"

#include <algorithm>

namespace runner {
namespace {

// Equal when `exact`, else contains it.
bool name_matches(std::string_view name, std::string_view text, bool exact) {
  return exact ? name == text : name.find(text) != std::string_view::npos;
}

// Keeps the entries at positions `shard.index`, `shard.index + shard.total`,
// and so on.
void keep_shard(std::vector<TestEntry>& entries, const Shard& shard) {
  std::vector<TestEntry> kept;
  for (std::size_t position = shard.index; position < entries.size(); position += shard.total) {
    kept.push_back(entries[position]);
  }
  entries = std::move(kept);
}

}  // namespace

std::vector<TestEntry> select_entries(std::span<const TestEntry> registry,
                                      const RunOptions& options) {
  const auto matches_any = [&](const TestEntry& entry, const std::vector<std::string>& texts) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
      return name_matches(entry.name, text, options.exact);
    });
  };

  std::vector<TestEntry> selected;
  for (const TestEntry& entry : registry) {
    if (!options.filters.empty() && !matches_any(entry, options.filters)) continue;
    if (matches_any(entry, options.skip)) continue;
    if (options.exclude_should_panic && !entry.expected_failure.is_none()) continue;
    if (options.ignored_mode == IgnoredMode::Only && !entry.ignore) continue;
    TestEntry copy = entry;
    if (options.ignored_mode != IgnoredMode::Exclude) copy.ignore = false;
    selected.push_back(copy);
  }
  if (options.shard) keep_shard(selected, *options.shard);
  return selected;
}

}  // namespace runner
