/*
 * Builds quoted text in one pass over the bytes, testing the quote mark and control characters
 * before UTF-8.
 */
#include "runner/base/quoted.hpp"

#include <cstdio>

#include "runner/base/utf8.hpp"

namespace runner {
namespace {

// The cast keeps a byte such as 0xFF from being sign-extended and printed as ffffffff. `format`
// must take exactly one unsigned hex value.
void append_hex_escape(std::string& out, const char* format, char byte) {
  char escape[12];
  std::snprintf(escape, sizeof escape, format, static_cast<unsigned char>(byte));
  out += escape;
}

}  // namespace

std::string quote_literal(std::string_view text, char quote, IllFormedBytes ill_formed) {
  std::string quoted(1, quote);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == quote || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      append_hex_escape(quoted, "\\u{%x}", c);
    } else if (static_cast<unsigned char>(c) < 0x80 || ill_formed == IllFormedBytes::Kept) {
      quoted += c;
    } else if (const std::size_t size = leading_character_size(text.substr(i)); size != 0) {
      quoted.append(text.substr(i, size));
      // The loop's ++i steps over the last byte: a three-byte character adds 2 here.
      i += size - 1;
    } else {
      append_hex_escape(quoted, "\\x{%x}", c);
    }
  }
  quoted += quote;
  return quoted;
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace runner
