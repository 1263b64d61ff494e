/*
 * Shuffles in place, drawing each number by hashing the previous one, at first the seed, together
 * with a hash of the selected names in their order.
 */
#include "runner/exec/shuffle.hpp"

#include <utility>

#include "runner/exec/siphash.hpp"

namespace runner {
namespace {

std::uint64_t names_hash(const std::vector<TestEntry>& tests) {
  SipHasher hasher = siphash13();
  hasher.write_u64(tests.size());
  for (const TestEntry& test : tests) {
    hasher.write_u64(2);
    hasher.write(test.name);
    // Marks where a name ends, so that "ab", "c" and "a", "bc" feed different bytes.
    hasher.write_u8(0xFF);
    hasher.write_u64(0);
  }
  return hasher.finish();
}

}  // namespace

void shuffle_tests(std::vector<TestEntry>& tests, std::uint64_t seed) {
  const std::uint64_t hash = names_hash(tests);
  std::uint64_t state = seed;
  const auto draw = [&] {
    SipHasher hasher = siphash13();
    hasher.write_u64(state);
    hasher.write_u64(hash);
    state = hasher.finish();
    return state;
  };
  const std::size_t n = tests.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Stays within i to n - 1: with n = 5 and i = 3, a draw of 7 gives 3 + 7 % 2 = 4.
    const std::size_t j = i + static_cast<std::size_t>(draw() % (n - i));
    std::swap(tests[i], tests[j]);
  }
}

}  // namespace runner
