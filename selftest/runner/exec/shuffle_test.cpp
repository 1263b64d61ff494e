/*
 * Checks the keyed hash and the seeded reordering of tests by name. The hasher is compared first
 * with known digests, then with itself to pin the byte order of integers. The ordering tests all
 * go through one helper, which builds entries from names, reorders them in place and reads the
 * names back, so two orders compare as plain vectors.
 */
#include "runner/exec/shuffle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/exec/siphash.hpp"

namespace {

// The reference vectors of SipHash-2-4 with the key 00 01 .. 0f over the
// messages 00, 00 01, ...; the same code with one and three rounds is the
// shuffle's hash.
TEST(SipHasher, MatchesThePublishedSipHash24Vectors) {
  // The key bytes 00 to 07 read as one little-endian number, so byte 00 ends up lowest.
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  const std::pair<int, std::uint64_t> vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL},  {2, 0x0d6c8009d9a94f5aULL},
      {3, 0x85676696d7fb7e2dULL}, {15, 0xa129ca6149be45e5ULL},
  };
  for (const auto& [length, digest] : vectors) {
    runner::SipHasher hasher(2, 4, k0, k1);
    // Length 0 writes nothing, and length 15 leaves seven bytes after the first full block of
    // eight.
    for (int i = 0; i < length; ++i) hasher.write_u8(static_cast<std::uint8_t>(i));
    EXPECT_EQ(hasher.finish(), digest) << "message length " << length;
  }
}

TEST(SipHasher, IntegersAreFedLittleEndian) {
  runner::SipHasher bytes = runner::siphash13();
  bytes.write(std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
  runner::SipHasher number = runner::siphash13();
  number.write_u64(0x0102030405060708ULL);
  EXPECT_EQ(bytes.finish(), number.finish());
}

std::vector<runner::TestEntry> entries(const std::vector<std::string_view>& names) {
  std::vector<runner::TestEntry> result;
  for (auto name : names) result.push_back({.name = name});
  return result;
}

std::vector<std::string_view> shuffled(const std::vector<std::string_view>& names,
                                       std::uint64_t seed) {
  auto tests = entries(names);
  runner::shuffle_tests(tests, seed);
  std::vector<std::string_view> order;
  for (const auto& t : tests) order.push_back(t.name);
  return order;
}

const std::vector<std::string_view> kNames{"a", "b", "c", "d", "e", "f", "g", "h"};

TEST(ShuffleTests, SameSeedAndNamesGiveTheSameOrder) {
  EXPECT_EQ(shuffled(kNames, 42), shuffled(kNames, 42));
  auto sorted = shuffled(kNames, 42);
  // Sorting gives kNames back only because kNames is itself in ascending order.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, kNames) << "a permutation of the selection";
}

TEST(ShuffleTests, OrderDependsOnSeedAndSelection) {
  int differing_seeds = 0;
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    if (shuffled(kNames, seed) != shuffled(kNames, 0)) ++differing_seeds;
  }
  // Eight names have 40320 orders, so one seed may by chance give the order of seed 0.
  EXPECT_GE(differing_seeds, 9);
  // Renaming one test changes the names hash, hence the order of the others.
  auto renamed = kNames;
  renamed[7] = "z";
  auto a = shuffled(kNames, 42);
  auto b = shuffled(renamed, 42);
  // With "z" left in, the vectors would differ by that name alone and the check below would pass
  // for any order.
  std::replace(b.begin(), b.end(), std::string_view("z"), std::string_view("h"));
  EXPECT_NE(a, b);
}

}  // namespace
