// A program whose tests are mostly rows of tables, for the end-to-end tests
// of tables: rows listed, selected, run and reported like any test. One row
// fails on purpose, one is ignored.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "runner/fail.hpp"
#include "runner/registry.hpp"
#include "runner/run_registry.hpp"
#include "runner/table.hpp"
#include "runner/test.hpp"

namespace {

// The lines of `text`, each ended by a line feed, in ascending byte order.
std::string sorted_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start) + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string_view line : lines) sorted += line;
  return sorted;
}

struct SortCase {
  std::string_view input;
  std::string_view expected;
};

constexpr runner::Row<SortCase> sorts_lines_rows[] = {
    {"empty", {"", ""}},
    {"numbers", {"3\n1\n2\n", "1\n2\n3\n"}},
    {"words", {"pear\napple\n", "apple\npear\n"}},
};
QOR_TABLE(sorts_lines, sorts_lines_rows, const SortCase& row) {
  const std::string sorted = sorted_lines(row.input);
  if (sorted != row.expected) runner::fail("sorted: " + sorted);
}

constexpr runner::Row<int> is_even_rows[] = {
    {"two", 2},
    {"three", 3},
    {"four", 4},
    {"huge", 1'000'000, {.ignore = true, .ignore_message = "takes a while"}},
};
QOR_TABLE(is_even, is_even_rows, int number) {
  if (number % 2 != 0) runner::fail(std::to_string(number) + " is odd");
}

QOR_TEST(stands_alone) {}

constexpr auto registry = runner::registry(is_even_table, sorts_lines_table, stands_alone_entry);

}  // namespace

int main() {
  runner::run_registry(registry);
}
