// The escaping of text values in the JSON event stream.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Appends `text` to `out` byte by byte, escaping the quotation mark, the
// backslash, every byte below 0x20 (\b \t \n \f \r by letter, the others as
// \u00xx in lowercase hex) and 0x7F (\u007f). Every other byte, including
// those of multi-byte UTF-8 characters and "/", is copied unchanged. No
// quotation marks are added around the text.
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace runner
