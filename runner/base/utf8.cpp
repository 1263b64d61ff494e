#include "runner/base/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace runner {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at bytes[i], or the length of
// its maximal ill-formed prefix as a negative number (at least -1). Inlined
// into the loops that call it for every character: left out of line, it made
// multi-byte text half again slower.
[[gnu::always_inline]] inline int scan_sequence(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;

  int need;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;  // no overlong forms
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }

  // Only the second byte has a narrowed range; the rest are 80..BF.
  for (int k = 1; k <= need; ++k) {
    if (i + k >= bytes.size()) return -k;
    const unsigned char b = byte(i + k);
    if (b < lo || b > hi) return -k;
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// A run of ASCII this long is likely to go on: from here on it is checked 32
// bytes at a time.
constexpr std::size_t kLongAsciiRun = 16;

// The end of the whole 32-byte blocks of ASCII that start at bytes[i] (up to
// 31 bytes before the run's end). Output is mostly ASCII, and checking a long
// run byte by byte costs more than reading it from the tool; the short runs
// between multi-byte characters never reach here, as a block check at each of
// them made such text half again slower.
std::size_t skip_ascii_blocks(std::string_view bytes, std::size_t i) {
  constexpr std::size_t kBlock = 32;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (bytes.size() - i >= kBlock) {
    std::uint64_t words[kBlock / sizeof(std::uint64_t)];
    std::memcpy(words, bytes.data() + i, kBlock);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
    i += kBlock;
  }
  return i;
}

// Walks `bytes` and hands each maximal ill-formed subpart (its start and
// length) to `on_ill_formed`, which returns whether to go on; true when the
// walk reached the end.
template <typename OnIllFormed>
bool walk_ill_formed(std::string_view bytes, OnIllFormed on_ill_formed) {
  std::size_t i = 0;
  std::size_t ascii_run = 0;
  while (i < bytes.size()) {
    if (is_ascii(bytes[i])) {
      ++i;
      if (++ascii_run == kLongAsciiRun) i = skip_ascii_blocks(bytes, i);
      continue;
    }
    ascii_run = 0;
    const int n = scan_sequence(bytes, i);
    if (n > 0) {
      i += static_cast<std::size_t>(n);
      continue;
    }
    const auto length = static_cast<std::size_t>(-n);
    if (!on_ill_formed(i, length)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t run_start = 0;  // start of the pending well-formed run
  walk_ill_formed(bytes, [&](std::size_t at, std::size_t length) {
    text.append(bytes.substr(run_start, at - run_start));
    text.append(kReplacement);
    run_start = at + length;
    return true;
  });
  text.append(bytes.substr(run_start));
  return text;
}

bool is_valid_utf8(std::string_view bytes) {
  return walk_ill_formed(bytes, [](std::size_t, std::size_t) { return false; });
}

std::size_t leading_character_size(std::string_view text) {
  if (text.empty()) return 0;
  const int n = scan_sequence(text, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t character_cut(std::string_view text, std::size_t at) {
  const auto is_continuation = [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  };
  for (int back = 0; back < 3 && at > 0 && at < text.size() && is_continuation(text[at]); ++back) {
    --at;
  }
  return at;
}

}  // namespace runner
