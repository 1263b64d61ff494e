// The help text of the runner's command line, laid out from the option table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runner/cli/option_shape.hpp"

namespace runner {

// Help texts are filled into rows of at most this many bytes.
inline constexpr std::size_t help_row_width = 54;

// Lays out a help text: each of its lines starts a new row, words (split at
// runs of white space) fill rows greedily, a word longer than `width` stands
// alone, and lines without words give no row.
std::vector<std::string> help_rows(std::string_view help, std::size_t width = help_row_width);

// One option's entry in the listing: names and hint, then the help rows in a
// column of their own. No line feed after the last row.
std::string option_entry(const OptionShape& option);

// The whole help text, with `program` in the usage line.
std::string help_text(std::string_view program);

}  // namespace runner
