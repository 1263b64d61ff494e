// UTF-8 decoding with replacement characters.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Returns `bytes` with every maximal ill-formed subsequence replaced by one
// U+FFFD (the WHATWG / Unicode "maximal subpart" practice). Well-formed input
// comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace runner
