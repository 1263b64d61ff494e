// The shard indexes worth running for a total over a selection of `count`
// tests: every index while there are few, else each index that can hold a
// test, the first that cannot, and the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace selftest {

inline std::vector<std::uint64_t> shard_indexes(std::uint64_t total, std::size_t count) {
  std::vector<std::uint64_t> indexes;
  for (std::uint64_t index = 0; index < total && index <= count; ++index) indexes.push_back(index);
  if (indexes.back() != total - 1) indexes.push_back(total - 1);
  return indexes;
}

}  // namespace selftest
