// The names of an array of test entries, in order, to compare registries and
// tables with the names they should hold.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "runner/registry.hpp"

namespace selftest {

template <std::size_t N>
std::vector<std::string_view> entry_names(const std::array<runner::TestEntry, N>& entries) {
  std::vector<std::string_view> result;
  for (const runner::TestEntry& entry : entries) result.push_back(entry.name);
  return result;
}

}  // namespace selftest
