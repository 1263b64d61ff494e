#include "runner/xml_text.hpp"

namespace runner {
namespace {

// Replaces every occurrence of `from`, scanning left to right; replaced text
// is not scanned again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t hit = text.find(from); hit != std::string_view::npos;
       hit = text.find(from, start)) {
    result.append(text, start, hit - start);
    result.append(to);
    start = hit + from.size();
  }
  result.append(text, start);
  return result;
}

}  // namespace

void append_xml_attribute_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      default:
        out += c;
    }
  }
}

void append_cdata_sections(std::string& out, std::string_view text) {
  // The steps run as separate passes because each one sees the text the
  // previous one produced; fusing them would change what step 4 removes.
  std::string sections = replace_all(text, "]]>", "]]]]><![CDATA[>");
  sections = replace_all(sections, "<?", "<]]><![CDATA[?");
  sections = replace_all(sections, "\n", "]]>&#xA;<![CDATA[");
  sections = replace_all(sections, "<![CDATA[]]>", "");
  out += "<![CDATA[";
  out += sections;
  out += "]]>";
}

}  // namespace runner
