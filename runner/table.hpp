// Declares a table of cases next to its body:
//
//   struct SortCase { std::string_view input; std::string_view expected; };
//
//   constexpr runner::Row<SortCase> sorts_lines_rows[] = {
//       {"numbers", {"3\n1\n", "1\n3\n"}},
//       {"words", {"b\na\n", "a\nb\n"}},
//       {"huge", {kHugeInput, kHugeSorted}, {.ignore = true}},
//   };
//   QOR_TABLE(sorts_lines, sorts_lines_rows, const SortCase& row) { ... }
//
// Each row is a test of its own, named "sorts_lines::numbers", whose body
// calls `sorts_lines` with the row's value. After the value a row may give
// a runner::TestOptions, as QOR_TEST takes them. QOR_TABLE defines
// `sorts_lines_table`, the rows' entries as a std::array<runner::TestEntry, N>
// to hand to runner::registry, and records them at link time
// (runner/declaration_record.hpp). A row's position is that of its name
// between the quotes. Rows are constant data; a name that two rows of one
// table share does not compile, nor does one that is not UTF-8 without
// control characters (is_valid_test_name).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "runner/declaration_record.hpp"
#include "runner/registry.hpp"
#include "runner/source_location.hpp"
#include "runner/test.hpp"

namespace runner {

// The name of a row and where it is written. Converted from the literal, the
// default argument locates the literal's opening quote, with g++ and clang
// alike (a row's own braces are located differently by each).
struct RowName {
  std::string_view text;
  SourceLocation where;

  template <std::size_t N>
  constexpr RowName(const char (&literal)[N], SourceLocation location = SourceLocation::current())
      : text(literal, N - 1), where(location) {}
};

// One case of a table.
template <class Value>
struct Row {
  RowName name;
  Value value;
  TestOptions options{};
};

// Whether `text` can name a test: well-formed UTF-8 without C0 control
// characters (NUL, tab and line feed among them) or DEL. Every consumer of a
// name takes such a text as it is: the reports, the listing that CTest's
// discovery reads, the command line that selects the test again. A registry
// made at run time is held to the same when the run starts.
constexpr bool is_valid_test_name(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The continuation bytes the lead asks for. The first one's range is
    // narrower after the leads where overlong forms, surrogates or points
    // above U+10FFFF would begin.
    std::size_t follow = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i <= follow) return false;
    for (std::size_t k = 1; k <= follow; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (byte < low || byte > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    i += follow + 1;
  }
  return true;
}

// Whether every row's name can name a test.
template <class Rows>
constexpr bool row_names_valid(const Rows& rows) {
  for (const auto& row : rows) {
    if (!is_valid_test_name(row.name.text)) return false;
  }
  return true;
}

// Whether no two rows share a name.
template <class Rows>
constexpr bool row_names_differ(const Rows& rows) {
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    for (std::size_t j = i + 1; j < std::size(rows); ++j) {
      if (rows[i].name.text == rows[j].name.text) return false;
    }
  }
  return true;
}

// The length of "{table}::{row}".
template <class Value>
constexpr std::size_t row_test_name_size(std::string_view table, const Row<Value>& row) {
  return table.size() + 2 + row.name.text.size();
}

// The size of every row's test name, one after another.
template <class Rows>
constexpr std::size_t joined_names_size(std::string_view table, const Rows& rows) {
  std::size_t size = 0;
  for (const auto& row : rows) size += row_test_name_size(table, row);
  return size;
}

// Every row's test name, one after another, without separators: the storage
// that the entries' names view.
template <std::size_t Size, class Rows>
constexpr std::array<char, Size> joined_row_names(std::string_view table, const Rows& rows) {
  std::array<char, Size> names{};
  std::size_t next = 0;
  const auto append = [&](std::string_view text) {
    for (const char c : text) names[next++] = c;
  };
  for (const auto& row : rows) {
    append(table);
    append("::");
    append(row.name.text);
  }
  return names;
}

// The body of the row at `index`: a function of its own for each row.
template <auto& rows, auto body, std::size_t index>
void row_body() {
  body(rows[index].value);
}

template <class Value>
constexpr TestEntry row_entry(const Row<Value>& row, std::string_view name, void (*body)()) {
  const unsigned line = row.name.where.line();
  const unsigned col = row.name.where.column() + 1;  // past the opening quote
  return TestEntry{
      .name = name,
      .ignore = row.options.ignore,
      .ignore_message = row.options.ignore_message,
      .source_path = row.name.where.file_name(),
      .start_line = line,
      .start_col = col,
      .end_line = line,
      .end_col = col + static_cast<unsigned>(row.name.text.size()),
      .expected_failure = row.options.expected_failure,
      .test_type = row.options.test_type,
      .body = body,
  };
}

template <auto& rows, auto body, auto& names, std::size_t... index>
constexpr std::array<TestEntry, sizeof...(index)> row_entries(std::string_view table,
                                                              std::index_sequence<index...>) {
  constexpr std::array<void (*)(), sizeof...(index)> bodies{&row_body<rows, body, index>...};
  std::array<TestEntry, sizeof...(index)> entries{};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t size = row_test_name_size(table, rows[i]);
    entries[i] = row_entry(rows[i], std::string_view(names.data() + offset, size), bodies[i]);
    offset += size;
  }
  return entries;
}

// The entries of the rows of `table`, in row order, whose names view `names`.
template <auto& rows, auto body, auto& names>
constexpr std::array<TestEntry, std::size(rows)> table_entries(std::string_view table) {
  return row_entries<rows, body, names>(table, std::make_index_sequence<std::size(rows)>());
}

// The link-time record of a table.
template <std::size_t N>
constexpr std::array<const TestEntry*, N> entry_addresses(const std::array<TestEntry, N>& entries) {
  std::array<const TestEntry*, N> addresses{};
  for (std::size_t i = 0; i < N; ++i) addresses[i] = &entries[i];
  return addresses;
}

}  // namespace runner

#define QOR_TABLE(table, rows, ...)                                                           \
  void table(__VA_ARGS__);                                                                    \
  static_assert(::runner::row_names_differ(rows),                                             \
                "each row of table " #table " needs a name of its own");                      \
  static_assert(::runner::row_names_valid(rows),                                              \
                "each row of table " #table                                                   \
                " needs a name of valid UTF-8 without control characters");                   \
  constexpr auto table##_names =                                                              \
      ::runner::joined_row_names<::runner::joined_names_size(#table, rows)>(#table, rows);    \
  constexpr auto table##_table = ::runner::table_entries<rows, table, table##_names>(#table); \
  QOR_DECLARATION_RECORD auto table##_record = ::runner::entry_addresses(table##_table);      \
  void table(__VA_ARGS__)
