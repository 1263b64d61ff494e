#include "runner/report/xml_text.hpp"

namespace runner {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the character at the start of `text` that XML 1.0 cannot
// carry, or 0. Such a character anywhere makes the whole document unreadable.
std::size_t forbidden_length(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text.front());
  if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return 1;
  if (text.starts_with("\xEF\xBF\xBE") || text.starts_with("\xEF\xBF\xBF")) return 3;
  return 0;
}

// One piece of text without line breaks, as the inside of a section.
void append_section_content(std::string& out, std::string_view piece) {
  while (!piece.empty()) {
    std::size_t used = 1;
    if (piece.starts_with("]]>")) {
      out += "]]]]><![CDATA[>";  // a terminator never sits inside a section
      used = 3;
    } else if (piece.starts_with("<?")) {
      out += "<]]><![CDATA[?";
      used = 2;
    } else if (const std::size_t forbidden = forbidden_length(piece)) {
      out += kReplacement;
      used = forbidden;
    } else {
      out += piece.front();
    }
    piece.remove_prefix(used);
  }
}

}  // namespace

void append_xml_attribute_escaped(std::string& out, std::string_view text) {
  while (!text.empty()) {
    std::size_t used = 1;
    switch (text.front()) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // Attribute-value normalisation turns literal line breaks and tabs
      // into spaces; references survive it.
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      default:
        if (const std::size_t forbidden = forbidden_length(text)) {
          out += kReplacement;
          used = forbidden;
        } else {
          out += text.front();
        }
    }
    text.remove_prefix(used);
  }
}

void append_cdata_sections(std::string& out, std::string_view text) {
  // Line breaks go outside the sections as references: inside one, a parser
  // would turn a CR into a LF. The sections are built from the pieces rather
  // than by rewriting and then deleting empty "<![CDATA[]]>" pairs, which
  // would also delete a "<![CDATA[" that the text itself holds before a line
  // break.
  bool first = true;
  while (true) {
    const std::size_t line_break = text.find_first_of("\n\r");
    const std::string_view piece = text.substr(0, line_break);
    const bool last = line_break == std::string_view::npos;
    if (first || last || !piece.empty()) {
      out += "<![CDATA[";
      append_section_content(out, piece);
      out += "]]>";
    }
    if (last) break;
    out += text[line_break] == '\n' ? "&#xA;" : "&#xD;";
    text.remove_prefix(line_break + 1);
    first = false;
  }
}

}  // namespace runner
