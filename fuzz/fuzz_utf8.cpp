// The decoder with replacement: its output is always valid UTF-8, and valid
// input comes back unchanged; valid input is a run of whole characters.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runner/base/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = runner::decode_utf8_lossy(bytes);
  if (!runner::is_valid_utf8(text)) std::abort();
  if (runner::is_valid_utf8(bytes) != (text == bytes)) std::abort();
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t size = runner::leading_character_size(rest);
    if (size == 0 || size > rest.size()) std::abort();
    rest.remove_prefix(size);
  }
  return 0;
}
