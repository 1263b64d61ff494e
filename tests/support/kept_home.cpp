#include "tests/support/kept_home.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "runner/base/quoted.hpp"
#include "runner/base/utf8.hpp"
#include "tests/support/replay_script.hpp"

namespace support {
namespace {

bool is_literal_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// Bytes of the character at the start of `text` that a terminal would not
// show as themselves: an ill-formed byte, or a C0 or C1 control character or
// DEL. Nothing for a printable character.
std::size_t unprintable_size(std::string_view text) {
  const std::size_t size = runner::leading_character_size(text);
  if (size == 0) return 1;
  const auto first = static_cast<unsigned char>(text[0]);
  const bool c0_or_del = size == 1 && (first < 0x20 || first == 0x7F);
  const bool c1 = size == 2 && first == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
  return c0_or_del || c1 ? size : 0;
}

}  // namespace

bool keep_failed_homes() {
  const char* value = std::getenv("QOR_KEEP_FAILED");
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

std::string pastable_shell_word(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), is_literal_byte)) {
    return std::string(text);
  }
  // Adjacent quoted parts make one word: 'printable'$'\xNN'...
  std::string word;
  std::string printable;  // not yet quoted
  std::string escapes;    // not yet closed in $'...'
  const auto flush = [&] {
    if (!printable.empty()) word += runner::shell_quote(printable);
    if (!escapes.empty()) word += "$'" + escapes + "'";
    printable.clear();
    escapes.clear();
  };
  while (!text.empty()) {
    if (const std::size_t size = unprintable_size(text)) {
      if (!printable.empty()) flush();
      for (const char c : text.substr(0, size)) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        escapes += hex;
      }
      text.remove_prefix(size);
    } else {
      if (!escapes.empty()) flush();
      const std::size_t printable_size = runner::leading_character_size(text);
      printable.append(text.substr(0, printable_size));
      text.remove_prefix(printable_size);
    }
  }
  flush();
  return word.empty() ? "''" : word;
}

std::string kept_home_note(const std::filesystem::path& home) {
  std::string note = "note: kept the scratch home " + pastable_shell_word(home.native());
  std::error_code error;
  // A scenario that failed before running the tool has nothing to replay.
  if (std::filesystem::exists(home / kReplayScriptName, error)) {
    note.append("; ").append(kReplayScriptName).append(" in it runs the tool again");
  }
  return note;
}

}  // namespace support
