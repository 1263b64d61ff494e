/*
 * Checks each registry name and builds an error text for those that fail, so an empty result means
 * that all passed.
 */
#include "runner/exec/valid_names.hpp"

#include <algorithm>
#include <string_view>

#include "runner/base/quoted.hpp"
#include "runner/base/utf8.hpp"

namespace runner {
namespace {

bool is_control(char c) {
  // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20
  // without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::vector<std::string> invalid_name_texts(std::span<const TestEntry> registry) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < registry.size(); ++i) {
    const std::string_view name = registry[i].name;
    if (is_valid_utf8(name) && std::none_of(name.begin(), name.end(), is_control)) continue;
    texts.push_back("the name of test " + std::to_string(i + 1) +
                    " in the registry is not valid UTF-8 without control characters: " +
                    quote_literal(name, '"', IllFormedBytes::Escaped));
  }
  return texts;
}

}  // namespace runner
