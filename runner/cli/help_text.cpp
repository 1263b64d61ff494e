/*
 * Puts the help text together from a usage line, one entry per listed option, a fixed closing text
 * and a table of test markers. Option entries and the marker table are laid out the same way: the
 * explanation is broken into rows, and the rows are joined with an indent that puts later ones
 * under the first. That indent therefore has to equal the width of what stands before the first
 * row. Widths are counted in bytes.
 */
#include "runner/cli/help_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "runner/cli/option_table.hpp"

namespace runner {
namespace {

// The help rows of an option start in this column.
constexpr std::size_t help_column = 24;

// Copied as it stands, without filling, so its lines have to be broken by hand. The last option
// entry already ends in a line feed, so the two at the start leave two blank lines.
constexpr std::string_view closing_text =
    "\n\nThe FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag, or by setting the\n"
    "QOR_TEST_NOCAPTURE environment variable to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n";

// How a test is declared in a registry of `TestEntry` records: the field that
// marks it, and what the runner makes of it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> test_markers{{
    {"`body`", "The entry is a test to be run: its body is a function that takes no arguments."},
    {"`bench`",
     "The entry is a benchmark to be run: a function that takes one argument, the "
     "benchmark timer. This program's registry declares none."},
    {"`expected_failure`",
     "On an entry that has a `body`: the test passes only if the body aborts (a failed "
     "check or an escaping exception). A text may be given, which the abort message "
     "must contain."},
    {"`ignore`",
     "On an entry that is already a test: the runner skips it during normal runs "
     "(`ignore_message` may say why); running with --ignored or --include-ignored runs "
     "these tests."},
}};

// Leaves out the line feed, which help_rows() treats as the end of a row; trim() adds it for the
// outer edges.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return c == '\n' || is_blank(c); };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Fills rows greedily and turns each run of blanks into one space. With a width of 10, "alpha beta
// gamma" gives "alpha beta" (5 + 1 + 4 = 10, which still fits) and "gamma". A word longer than the
// width is not split and gets a row of its own.
void fill_line(std::string_view line, std::size_t width, std::vector<std::string>& rows) {
  std::string row;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !is_blank(line[pos])) ++pos;
    const std::string_view word = line.substr(start, pos - start);
    // Reached when only blanks were left on the line.
    if (word.empty()) break;
    if (row.empty()) {
      row = word;
    } else if (row.size() + 1 + word.size() <= width) {
      row += ' ';
      row += word;
    } else {
      rows.push_back(std::move(row));
      // Gives `row` a defined value again after the move above.
      row = word;
    }
  }
  if (!row.empty()) rows.push_back(std::move(row));
}

// Joins rows, each after the first preceded by a line feed and `indent` spaces.
std::string join_rows(const std::vector<std::string>& rows, std::size_t indent) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += '\n' + std::string(indent, ' ');
    text += rows[i];
  }
  return text;
}

}  // namespace

// Line feeds in the help are kept as row breaks, and each line is filled separately. A blank line
// inside the text adds no row, so it disappears; a text of blanks alone gives no rows.
std::vector<std::string> help_rows(std::string_view help, std::size_t width) {
  std::vector<std::string> rows;
  std::string_view rest = trim(help);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    fill_line(rest.substr(0, end), width, rows);
    // The last line has no line feed after it; going on would compute `end + 1` from npos.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return rows;
}

// A short name `q` with the long name `quiet` makes "    -q, --quiet ", 16 bytes, which is padded
// to column 24 before the help begins.
std::string option_entry(const OptionShape& option) {
  std::string line = "    ";
  if (option.short_name) {
    line += '-';
    line += *option.short_name;
    line += option.long_name ? ", " : " ";
  } else {
    // Options with letters exist, so the letter column is always reserved.
    line += "    ";
  }
  if (option.long_name) {
    line += "--";
    line += *option.long_name;
    line += ' ';
  }
  if (option.takes_value && option.hint) line += *option.hint;

  const std::vector<std::string> rows = help_rows(option.help);
  // Strictly less, so that at least one space parts the hint from the help. At exactly 24 bytes or
  // more, the help starts on the next row.
  if (line.size() < help_column) {
    line.resize(help_column, ' ');
  } else {
    line += '\n' + std::string(help_column, ' ');
  }
  return line + join_rows(rows, help_column);
}

std::string help_text(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (const OptionShape& option : listed_options()) {
    text += option_entry(option);
    text += '\n';
  }
  text += closing_text;

  // The widest marker sets the column: `expected_failure` with its backquotes has 18 bytes, so
  // explanations start after 4 + 18 + 3 = 25.
  std::size_t marker_width = 0;
  for (const auto& marker : test_markers)
    marker_width = std::max(marker_width, marker.first.size());
  const std::string_view lead = "    ";
  const std::string_view dash = " - ";
  for (const auto& [marker, explanation] : test_markers) {
    text += lead;
    text += marker;
    // Cannot wrap below zero, because the width is the maximum over this same table. `body`, 6
    // bytes with its backquotes, gets 12 spaces.
    text.append(marker_width - marker.size(), ' ');
    text += dash;
    text += join_rows(help_rows(explanation), lead.size() + marker_width + dash.size());
    text += '\n';
  }
  return text;
}

}  // namespace runner
