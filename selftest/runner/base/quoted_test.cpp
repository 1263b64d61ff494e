/*
 * Checks how quote_literal writes text as a quoted literal, with bytes that are not UTF-8 either
 * kept, the default, or escaped. Control characters, backslashes and the quote mark in use are
 * escaped both ways, while well-formed characters beyond ASCII stay as they are.
 */
#include "runner/base/quoted.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runner::IllFormedBytes;
using runner::quote_literal;

struct QuoteCase {
  std::string text;
  std::string messages;  // as messages quote it: the defaults
  std::string values;    // with escaped bytes, as the value printer asks
};

TEST(QuoteLiteral, MessagesKeepBytesAndValuesEscapeThem) {
  // The last two columns differ only for ill-formed text: E2 82 before an A becomes two escapes,
  // one for each byte, and the A stays.
  const std::vector<QuoteCase> cases = {
      {"plain", R"("plain")", R"("plain")"},
      {R"(a "b" \c)", R"("a \"b\" \\c")", R"("a \"b\" \\c")"},
      {"it's", R"("it's")", R"("it's")"},
      {"\t\r\n", R"("\t\r\n")", R"("\t\r\n")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\u{0}\u{1}\u{1f}\u{7f}")",
       R"("\u{0}\u{1}\u{1f}\u{7f}")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
       "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"a\xFF", "\"a\xFF\"", R"("a\x{ff}")"},
      {"\xC3", "\"\xC3\"", R"("\x{c3}")"},
      {"\xE2\x82"
       "A",
       "\"\xE2\x82"
       "A\"",
       R"("\x{e2}\x{82}A")"},
      {"\xC0\xAF", "\"\xC0\xAF\"", R"("\x{c0}\x{af}")"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(quote_literal(c.text), c.messages) << c.text;
    EXPECT_EQ(quote_literal(c.text, '"', IllFormedBytes::Escaped), c.values) << c.text;
  }
}

TEST(QuoteLiteral, SingleQuotesEscapeTheirOwnMark) {
  EXPECT_EQ(quote_literal("'", '\''), R"('\'')");
  // A double quote needs no escape between single quotes.
  EXPECT_EQ(quote_literal("\"", '\''), R"('"')");
  EXPECT_EQ(quote_literal("\\", '\''), R"('\\')");
}

}  // namespace
