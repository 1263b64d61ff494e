// UTF-8 decoding with replacement characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runner {

// Returns `bytes` with every maximal ill-formed subsequence replaced by one
// U+FFFD (the WHATWG / Unicode "maximal subpart" practice). Well-formed input
// comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Bytes of the well-formed character that starts `text`; 0 when `text` is
// empty or starts with an ill-formed sequence.
std::size_t leading_character_size(std::string_view text);

// Where to cut `text` near `at` (at most its size) without splitting a
// character: `at` moved back over up to three continuation bytes.
std::size_t character_cut(std::string_view text, std::size_t at);

}  // namespace runner
