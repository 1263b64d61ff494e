// The shape of one command-line option, as the scanner and the help layout
// read it. Which options exist is the option table's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runner {

struct OptionShape {
  std::optional<char> short_name;
  std::optional<std::string_view> long_name;  // never exactly one character
  std::optional<std::string_view> hint;       // placeholder for the value in the help
  bool takes_value = false;
  bool repeatable = false;
  // Several lines are separated by a line feed and indentation; the help
  // layout keeps only the words and the line breaks.
  std::string_view help;
};

// The name that messages about an option use: the long name, or the letter
// when there is none.
inline std::string display_name(const OptionShape& option) {
  if (option.long_name) return std::string(*option.long_name);
  return std::string(1, option.short_name.value_or('?'));
}

}  // namespace runner
