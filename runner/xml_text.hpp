// The two text encodings of the JUnit document.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Appends `text` as the inside of a double-quoted attribute value: "&", "<",
// the quotation mark and the line feed become &amp; &lt; &quot; &#xA;; every
// other byte is copied unchanged.
void append_xml_attribute_escaped(std::string& out, std::string_view text);

// Appends `text` (already valid UTF-8) as character-data sections, by these
// rewrites applied one after another to the whole text:
//   1. "]]>" -> "]]]]><![CDATA[>"   (a terminator never sits inside a section)
//   2. "<?"  -> "<]]><![CDATA[?"
//   3. line feed -> "]]>&#xA;<![CDATA[" (the document stays on one line)
//   4. "<![CDATA[]]>" is removed      (the empty section between two line feeds)
//   5. the result is wrapped in "<![CDATA[" and "]]>".
// Because 4 runs before 5, an empty section at either end stays: "boom\n"
// gives <![CDATA[boom]]>&#xA;<![CDATA[]]>. Bytes that XML 1.0 does not allow
// at all (controls other than tab, line feed and carriage return) are copied
// as they are.
void append_cdata_sections(std::string& out, std::string_view text);

}  // namespace runner
