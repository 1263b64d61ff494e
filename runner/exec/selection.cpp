#include "runner/exec/selection.hpp"

#include <algorithm>
#include <cstdint>

namespace runner {
namespace {

// Equal when `exact`, else contains it.
bool name_matches(std::string_view name, std::string_view text, bool exact) {
  return exact ? name == text : name.find(text) != std::string_view::npos;
}

// Keeps the entries at positions `shard.index`, `shard.index + shard.total`,
// and so on. A step is taken only when it lands before the end, so the
// position never wraps, however large the total.
void keep_shard(std::vector<TestEntry>& entries, const Shard& shard) {
  std::vector<TestEntry> kept;
  const std::uint64_t size = entries.size();
  std::uint64_t position = shard.index;
  while (position < size) {
    kept.push_back(entries[static_cast<std::size_t>(position)]);
    if (size - position <= shard.total) break;
    position += shard.total;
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
