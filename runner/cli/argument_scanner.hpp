// Splits an argument list into options and free arguments by a table of
// option shapes; it knows no option by name, only by its row in the table.
#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runner/cli/option_shape.hpp"

namespace runner {

struct ScannedArguments {
  // Per row of the table, one text per occurrence ("" for a flag).
  std::vector<std::vector<std::string>> values;
  std::vector<std::string> free;  // in the order given
};

// Scans `arguments` (arguments[0], the program name, is not scanned). Gives the
// options and free arguments, or the message of the first fault: an argument
// that is not valid UTF-8, an unknown option, a value missing or not taken,
// then the first row (in table order) given more often than it may be.
std::variant<ScannedArguments, std::string> scan_arguments(std::span<const std::string> arguments,
                                                           std::span<const OptionShape> options);

}  // namespace runner
