// The text encodings of the machine-readable reports: a JSON string reads
// back as the text, and the JUnit character-data sections concatenate back
// to it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runner/base/utf8.hpp"
#include "runner/report/json_text.hpp"
#include "runner/report/xml_text.hpp"

namespace {

// The text that XML character data made of sections, &#xA; and &#xD; stands
// for; aborts on anything else between the sections.
std::string read_back_sections(std::string_view xml) {
  static constexpr std::string_view kOpen = "<![CDATA[";
  static constexpr std::string_view kClose = "]]>";
  std::string text;
  while (!xml.empty()) {
    if (xml.starts_with(kOpen)) {
      xml.remove_prefix(kOpen.size());
      const std::size_t end = xml.find(kClose);
      if (end == std::string_view::npos) std::abort();
      text.append(xml.substr(0, end));
      xml.remove_prefix(end + kClose.size());
    } else if (xml.starts_with("&#xA;")) {
      text += '\n';
      xml.remove_prefix(5);
    } else if (xml.starts_with("&#xD;")) {
      text += '\r';
      xml.remove_prefix(5);
    } else {
      std::abort();
    }
  }
  return text;
}

// Whether XML 1.0 can carry every character of `text` (valid UTF-8).
bool xml_can_carry(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
    if (text.substr(i, 3) == "\xEF\xBF\xBE" || text.substr(i, 3) == "\xEF\xBF\xBF") return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      runner::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));

  std::string json = "\"";
  runner::append_json_escaped(json, text);
  json += '"';
  if (nlohmann::json::parse(json).get<std::string>() != text) std::abort();

  std::string sections;
  runner::append_cdata_sections(sections, text);
  const std::string read_back = read_back_sections(sections);
  if (xml_can_carry(text) && read_back != text) std::abort();

  std::string attribute;
  runner::append_xml_attribute_escaped(attribute, text);
  if (attribute.find_first_of("<\"\n\r") != std::string::npos) std::abort();
  return 0;
}
