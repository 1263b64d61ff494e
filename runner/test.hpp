// Declares a test where it is defined:
//
//   QOR_TEST(joins_words) { ... }
//   QOR_TEST(needs_network, .ignore = true) { ... }
//
// defines the body `void joins_words()` and the constant registry entry
// `joins_words_entry`, whose position is that of the name as the compiler
// sees it, and records the entry at link time (runner/declaration_record.hpp):
// a test left out of the registry stops the run. The arguments after the name initialize a
// runner::TestOptions. The invocation stays on one line, as written in "QOR_TEST(name, options)":
// the name's column is derived from that spelling.
#pragma once

#include <optional>
#include <string_view>

#include "runner/declaration_record.hpp"
#include "runner/registry.hpp"
#include "runner/source_location.hpp"

namespace runner {

// The parts of an entry that its declaration chooses.
struct TestOptions {
  bool ignore = false;
  std::optional<std::string_view> ignore_message{};
  ExpectedFailure expected_failure{};
  TestType test_type = TestType::Unit;
};

// The column of `name` in the invocation that `where` locates. In a macro
// expansion g++ gives the column of the macro's name, clang the column of
// the invocation's closing parenthesis.
constexpr unsigned declared_name_column(SourceLocation where, std::string_view name,
                                        std::string_view options_text) {
#ifdef __clang__
  const auto options_width = options_text.empty() ? 0 : options_text.size() + 2;  // ", "
  return where.column() - static_cast<unsigned>(name.size() + options_width);
#else
  static_cast<void>(name);
  static_cast<void>(options_text);
  return where.column() + static_cast<unsigned>(std::string_view("QOR_TEST(").size());
#endif
}

// The entry of a test declared with QOR_TEST.
constexpr TestEntry declared_test(std::string_view name, std::string_view options_text,
                                  SourceLocation where, TestOptions options, void (*body)()) {
  const unsigned col = declared_name_column(where, name, options_text);
  return TestEntry{
      .name = name,
      .ignore = options.ignore,
      .ignore_message = options.ignore_message,
      .source_path = where.file_name(),
      .start_line = where.line(),
      .start_col = col,
      .end_line = where.line(),
      .end_col = col + static_cast<unsigned>(name.size()),
      .expected_failure = options.expected_failure,
      .test_type = options.test_type,
      .body = body,
  };
}

}  // namespace runner

#define QOR_TEST(name, ...)                                                             \
  void name();                                                                          \
  constexpr ::runner::TestEntry name##_entry =                                          \
      ::runner::declared_test(#name, #__VA_ARGS__, ::runner::SourceLocation::current(), \
                              ::runner::TestOptions{__VA_ARGS__}, name);                \
  QOR_DECLARATION_RECORD const ::runner::TestEntry* name##_record = &name##_entry;      \
  void name()
