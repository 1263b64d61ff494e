// The two text encodings of the JUnit document.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Appends `text` as the inside of a double-quoted attribute value: "&", "<"
// and the quotation mark become &amp; &lt; &quot;; line feed, carriage return
// and tab become &#xA; &#xD; &#x9;, so that attribute-value normalisation
// gives them back; characters XML 1.0 cannot carry (controls other than tab,
// line feed and carriage return, U+FFFE, U+FFFF) become U+FFFD. Every other
// byte is copied unchanged.
void append_xml_attribute_escaped(std::string& out, std::string_view text);

// Appends `text` (already valid UTF-8) as character data that an XML parser
// reads back as `text`. The text is cut at every line feed and carriage
// return, which are written as &#xA; and &#xD; between the pieces, so the
// document stays on one line and a CR is not normalised into a LF. Each piece
// becomes one "<![CDATA[...]]>" section, except an empty piece between two
// line breaks, which gets none; the first and the last piece always get one
// ("boom\n" gives <![CDATA[boom]]>&#xA;<![CDATA[]]>). Inside a section "]]>"
// is written as "]]]]><![CDATA[>" and "<?" as "<]]><![CDATA[?", and
// characters XML 1.0 cannot carry become U+FFFD.
void append_cdata_sections(std::string& out, std::string_view text);

}  // namespace runner
