// The runner's options: one table read by the scanner, the help text and the
// derivation of the settings, so that none of them can drift from the others.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "runner/cli/argument_scanner.hpp"
#include "runner/cli/option_shape.hpp"

namespace runner {

// The rows of the table, in order: code names an option by its row, so a
// misspelt option does not compile.
enum class Option : std::size_t {
  IncludeIgnored,
  Ignored,
  ForceRunInProcess,
  ExcludeShouldPanic,
  Test,
  Bench,
  List,
  FailFast,
  Help,
  Logfile,
  NoCapture,
  TestThreads,
  Skip,
  Quiet,
  Exact,
  Color,
  Format,
  ShowOutput,
  Unstable,  // -Z
  ReportTime,
  EnsureTime,
  Shuffle,
  ShuffleSeed,
  Nocapture,  // hidden, deprecated spelling of NoCapture
};

// Every option the scanner accepts, in the order of the help listing, with the
// hidden, deprecated `nocapture` last.
std::span<const OptionShape> parsed_options();

// The options the help lists: all but the hidden one.
std::span<const OptionShape> listed_options();

// The row of `option`.
const OptionShape& option_shape(Option option);

// What the command line gave for `option`: one text per occurrence.
const std::vector<std::string>& occurrences(const ScannedArguments& scanned, Option option);

}  // namespace runner
