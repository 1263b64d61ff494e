#include "runner/base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string fffd(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kFffd;
  return s;
}

struct DecodeCase {
  std::string input;
  std::string expected;
};

// One replacement per maximal ill-formed subsequence, as in the WHATWG
// decoder's test tables.
TEST(DecodeUtf8Lossy, ReplacesEachMaximalIllFormedSubsequenceOnce) {
  const DecodeCase cases[] = {
      {"", ""},
      {"plain ascii\n", "plain ascii\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF", fffd(1)},
      {"a\xFF"
       "b",
       "a" + fffd(1) + "b"},
      {"\xC0\xAF", fffd(2)},          // overlong lead bytes are never valid
      {"\xE0\x80\xAF", fffd(3)},      // overlong three-byte form
      {"\xED\xA0\x80", fffd(3)},      // surrogate
      {"\xF4\x90\x80\x80", fffd(4)},  // above U+10FFFF
      {"\xE2\x82", fffd(1)},          // truncated at the end: one maximal subpart
      {"\xE2\x82"
       "A",
       fffd(1) + "A"},            // truncated before ASCII
      {"\xF0\x9F\x98", fffd(1)},  // three of four bytes
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", fffd(1) + "\xF0\x9F\x98\x80"},
      {"\x80\x80", fffd(2)},              // lone continuation bytes, one each
      {"\xF8\x88\x80\x80\x80", fffd(5)},  // five-byte forms are not UTF-8
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runner::decode_utf8_lossy(c.input), c.expected) << "input size " << c.input.size();
  }
}

TEST(IsValidUtf8, AgreesWithTheDecoder) {
  const std::string samples[] = {"",         "abc",          "\xC3\xA9",         "\xFF",
                                 "\xE2\x82", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xC0\x80"};
  for (const auto& s : samples) {
    EXPECT_EQ(runner::is_valid_utf8(s), runner::decode_utf8_lossy(s) == s) << s;
  }
}

// A long run of ASCII is skipped in blocks: a character or a bad byte is
// found wherever it falls, inside a block, on its edges or in the tail after
// the last block, also when the run starts after a character.
TEST(DecodeUtf8Lossy, FindsEveryByteOutsideAsciiWhereverItFallsInLongText) {
  const std::string ascii(100, 'a');
  for (const std::string lead : {"", "\xC3\xA9", "\xFF"}) {
    const std::string decoded_lead = runner::decode_utf8_lossy(lead);
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      const std::string bad = lead + ascii.substr(0, at) + "\xFF" + ascii.substr(at);
      EXPECT_EQ(runner::decode_utf8_lossy(bad),
                decoded_lead + ascii.substr(0, at) + fffd(1) + ascii.substr(at))
          << lead.size() << " " << at;
      EXPECT_FALSE(runner::is_valid_utf8(bad)) << at;
      const std::string good = lead + ascii.substr(0, at) + "\xC3\xA9" + ascii.substr(at);
      EXPECT_EQ(runner::decode_utf8_lossy(good),
                decoded_lead + ascii.substr(0, at) + "\xC3\xA9" + ascii.substr(at))
          << lead.size() << " " << at;
      EXPECT_EQ(runner::is_valid_utf8(good), lead != "\xFF") << at;
    }
  }
}

TEST(LeadingCharacterSize, CountsTheBytesOfTheFirstWellFormedCharacter) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"ab", 1},
      {std::string("\0x", 2), 1},
      {"\xC3\xA9x", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80!", 4},
      {"\xFF", 0},
      {"\x80"
       "a",
       0},
      {"\xE2\x82", 0},          // truncated
      {"\xC0\xAF", 0},          // overlong
      {"\xED\xA0\x80", 0},      // surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
  };
  for (const auto& [text, size] : cases) {
    EXPECT_EQ(runner::leading_character_size(text), size) << "input size " << text.size();
  }
}

TEST(CharacterCut, NeverSplitsACharacter) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a, é, 😀, z
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 7}, {8, 8},
  };
  for (const auto& [at, cut] : cases) {
    EXPECT_EQ(runner::character_cut(text, at), cut) << "at " << at;
  }
  // Stray continuation bytes: no further back than three.
  EXPECT_EQ(runner::character_cut("a\x80\x80\x80\x80\x80", 5), 2u);
}

}  // namespace
