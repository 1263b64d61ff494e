// Quoted texts: in double quotes with backslash escapes for messages, in
// single quotes for the shell.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// `text` between double quotes; quotation marks and backslashes get a
// backslash, \t \r \n their letters, other control characters \u{XX}.
std::string quote_literal(std::string_view text);

// `text` as one shell word: in single quotes, each quote inside written as '\''.
std::string shell_quote(std::string_view text);

}  // namespace runner
