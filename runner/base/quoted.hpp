// Quoted texts: in double or single quotes with backslash escapes for
// messages and values, in single quotes for the shell.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// What quote_literal does with bytes that are not part of well-formed UTF-8.
enum class IllFormedBytes {
  Kept,     // written as they are, for the reader to decode
  Escaped,  // each written \x{XX}, so that the text shows every byte
};

// `text` between `quote` marks; that mark and backslashes get a backslash,
// \t \r \n their letters, other control characters \u{XX}, and ill-formed
// UTF-8 as `ill_formed` says. Messages use the defaults; printed values ask
// for single quotes around a character and for escaped bytes.
std::string quote_literal(std::string_view text, char quote = '"',
                          IllFormedBytes ill_formed = IllFormedBytes::Kept);

// `text` as one shell word: in single quotes, each quote inside written as '\''.
std::string shell_quote(std::string_view text);

}  // namespace runner
