// The shuffled order of a run: a function of the seed and the selected names
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/registry.hpp"

namespace runner {

void shuffle_tests(std::vector<TestEntry>& tests, std::uint64_t seed);

}  // namespace runner
