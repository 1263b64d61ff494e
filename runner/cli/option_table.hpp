// The runner's options: one table read by the parser, the help text and the
// tests, so that none of them can drift from the others.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runner {

struct OptionSpec {
  std::optional<char> short_name;
  std::optional<std::string_view> long_name;  // never exactly one character
  std::optional<std::string_view> hint;       // placeholder for the value in the help
  bool takes_value = false;
  bool repeatable = false;
  // Several lines are separated by a line feed and indentation; the help
  // layout keeps only the words and the line breaks.
  std::string_view help;
};

// Every option the parser accepts, in the order of the help listing, with the
// hidden, deprecated `nocapture` last.
std::span<const OptionSpec> parsed_options();

// The options the help lists: all but the hidden one.
std::span<const OptionSpec> listed_options();

// The name that messages about repeated options use: the long name, or the
// letter when there is none.
std::string display_name(const OptionSpec& option);

}  // namespace runner
