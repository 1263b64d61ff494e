// Texts in double quotes with backslash escapes, for messages.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// `text` between double quotes; quotation marks and backslashes get a
// backslash, \t \r \n their letters, other control characters \u{XX}.
std::string quote_literal(std::string_view text);

}  // namespace runner
