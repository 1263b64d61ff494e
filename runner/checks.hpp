// Checks of values that show both sides when they fail.
//
// Two families with the same texts:
//
//   check_eq check_ne check_lt check_le check_gt check_ge check_contains
//     fail the test at the caller's position (through `fail`, fail.hpp);
//     the rest of the body does not run.
//   expect_eq expect_ne expect_lt expect_le expect_gt expect_ge expect_contains
//     record the failure at the caller's position (through `record_failure`)
//     and let the body go on; the test fails when the body ends.
//
// Each takes the two values, an optional message, and the caller's position
// (leave it to its default):
//
//   runner::check_eq(envelope.kind, "startup");
//   runner::check_le(lines.size(), 3u, "one line per hook");
//   runner::expect_contains(output, "<qor-live-auto-pick>");
//
// A failure text names the check, then the message when there is one, then
// the values as print_value writes them (value_printer.hpp), one a line:
//
//   check_eq failed: one line per hook
//     left: "abc"
//    right: "abd"
//   first difference at byte 2 (line 1):
//     left line: "abc"
//    right line: "abd"
//
// The last three lines come only when both values are strings and differ:
// the offset of the first byte that differs (from 0; where the shorter one
// ends when it is the other's start), its line (from 1), and that line of
// each side with its line feed. A line longer than 256 bytes shows the part
// around the difference, "..." marking what was cut. check_contains shows
// `text:` and `part:`.
//
// A value whose printing throws (its operator<<, say) shows as
//
//     left: (the value could not be printed: WHAT)
//
// WHAT being the exception's what(), or "a non-standard exception of type
// `T`" for one that is not a std::exception; the check fails, or the
// expectation records and goes on, as with any other value.
//
// How values compare:
//   - strings (std::string, std::string_view, char pointers and arrays,
//     anything that converts to std::string_view) by their bytes, in any
//     mix: a const char* never compares as an address. A null char pointer
//     equals only another null one and orders before every string.
//   - integers of any signedness by their values (std::cmp_equal and its
//     kind): check_lt(-1, 0u) holds.
//   - anything else by its own operator: ==, !=, <, <=, >, >= as the check
//     says.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/fail.hpp"
#include "runner/source_location.hpp"
#include "runner/value_printer.hpp"

namespace runner {

namespace detail {

enum class Relation { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// One side of a failed comparison: its text, and the string it holds when it
// is one.
struct Operand {
  std::string printed;
  std::optional<std::string_view> text;
};

// The text of a value whose printing threw, called from the handler: the
// reason in place of the value. The runner's own exceptions (a check that
// failed inside the printer, a skip) and a thread's end go on.
std::string unprintable_value_text();

template <typename T>
Operand operand(const T& value) {
  Operand result{{}, std::nullopt};
  // A throwing operator<< must not cost the check its text, nor stop an
  // expectation from going on.
  try {
    result.printed = value_text(value);
  } catch (...) {
    result.printed = unprintable_value_text();
  }
  if constexpr (StringLike<T>) result.text = string_of(value);
  return result;
}

// The failure texts; the two families differ only in what they do with them.
std::string comparison_failure_text(std::string_view check, std::string_view message,
                                    const Operand& left, const Operand& right);
std::string contains_failure_text(std::string_view check, std::string_view message,
                                  std::string_view text, std::string_view part);

// Integers that std::cmp_equal and its kind take: neither bool nor characters.
template <typename T>
concept PlainInteger = std::integral<T> && !std::same_as<T, bool> && !CharType<T>;

template <Relation relation, typename Left, typename Right>
bool relation_holds(const Left& left, const Right& right) {
  if constexpr (StringLike<Left> && StringLike<Right>) {
    // std::optional orders nullopt (a null pointer) before every string.
    const std::optional<std::string_view> a = string_of(left);
    const std::optional<std::string_view> b = string_of(right);
    if constexpr (relation == Relation::Equal) return a == b;
    if constexpr (relation == Relation::NotEqual) return a != b;
    if constexpr (relation == Relation::Less) return a < b;
    if constexpr (relation == Relation::LessEqual) return a <= b;
    if constexpr (relation == Relation::Greater) return a > b;
    if constexpr (relation == Relation::GreaterEqual) return a >= b;
  } else if constexpr (PlainInteger<Left> && PlainInteger<Right>) {
    if constexpr (relation == Relation::Equal) return std::cmp_equal(left, right);
    if constexpr (relation == Relation::NotEqual) return std::cmp_not_equal(left, right);
    if constexpr (relation == Relation::Less) return std::cmp_less(left, right);
    if constexpr (relation == Relation::LessEqual) return std::cmp_less_equal(left, right);
    if constexpr (relation == Relation::Greater) return std::cmp_greater(left, right);
    if constexpr (relation == Relation::GreaterEqual) return std::cmp_greater_equal(left, right);
  } else {
    if constexpr (relation == Relation::Equal) return static_cast<bool>(left == right);
    if constexpr (relation == Relation::NotEqual) return static_cast<bool>(left != right);
    if constexpr (relation == Relation::Less) return static_cast<bool>(left < right);
    if constexpr (relation == Relation::LessEqual) return static_cast<bool>(left <= right);
    if constexpr (relation == Relation::Greater) return static_cast<bool>(left > right);
    if constexpr (relation == Relation::GreaterEqual) return static_cast<bool>(left >= right);
  }
}

// The failure text of `check` when `relation` does not hold, else nothing.
template <Relation relation, typename Left, typename Right>
std::optional<std::string> comparison_failure(std::string_view check, const Left& left,
                                              const Right& right, std::string_view message) {
  if (relation_holds<relation>(left, right)) return std::nullopt;
  return comparison_failure_text(check, message, operand(left), operand(right));
}

// The failure text of `check` when `text` lacks `part`, else nothing.
std::optional<std::string> contains_failure(std::string_view check, std::string_view text,
                                            std::string_view part, std::string_view message);

}  // namespace detail

// ---------------------------------------------------------------- check_ --

// Fails unless left == right.
template <typename Left, typename Right>
void check_eq(const Left& left, const Right& right, std::string_view message = {},
              SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<Equal>("check_eq", left, right, message)) {
    fail(std::move(*text), location);
  }
}

// Fails unless left != right.
template <typename Left, typename Right>
void check_ne(const Left& left, const Right& right, std::string_view message = {},
              SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<NotEqual>("check_ne", left, right, message)) {
    fail(std::move(*text), location);
  }
}

// Fails unless left < right.
template <typename Left, typename Right>
void check_lt(const Left& left, const Right& right, std::string_view message = {},
              SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<Less>("check_lt", left, right, message)) {
    fail(std::move(*text), location);
  }
}

// Fails unless left <= right.
template <typename Left, typename Right>
void check_le(const Left& left, const Right& right, std::string_view message = {},
              SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<LessEqual>("check_le", left, right, message)) {
    fail(std::move(*text), location);
  }
}

// Fails unless left > right.
template <typename Left, typename Right>
void check_gt(const Left& left, const Right& right, std::string_view message = {},
              SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<Greater>("check_gt", left, right, message)) {
    fail(std::move(*text), location);
  }
}

// Fails unless left >= right.
template <typename Left, typename Right>
void check_ge(const Left& left, const Right& right, std::string_view message = {},
              SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<GreaterEqual>("check_ge", left, right, message)) {
    fail(std::move(*text), location);
  }
}

// Fails unless `part` occurs in `text`.
void check_contains(std::string_view text, std::string_view part, std::string_view message = {},
                    SourceLocation location = SourceLocation::current());

// --------------------------------------------------------------- expect_ --

// Records a failure and goes on unless left == right.
template <typename Left, typename Right>
void expect_eq(const Left& left, const Right& right, std::string_view message = {},
               SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<Equal>("expect_eq", left, right, message)) {
    record_failure(std::move(*text), location);
  }
}

// Records a failure and goes on unless left != right.
template <typename Left, typename Right>
void expect_ne(const Left& left, const Right& right, std::string_view message = {},
               SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<NotEqual>("expect_ne", left, right, message)) {
    record_failure(std::move(*text), location);
  }
}

// Records a failure and goes on unless left < right.
template <typename Left, typename Right>
void expect_lt(const Left& left, const Right& right, std::string_view message = {},
               SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<Less>("expect_lt", left, right, message)) {
    record_failure(std::move(*text), location);
  }
}

// Records a failure and goes on unless left <= right.
template <typename Left, typename Right>
void expect_le(const Left& left, const Right& right, std::string_view message = {},
               SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<LessEqual>("expect_le", left, right, message)) {
    record_failure(std::move(*text), location);
  }
}

// Records a failure and goes on unless left > right.
template <typename Left, typename Right>
void expect_gt(const Left& left, const Right& right, std::string_view message = {},
               SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<Greater>("expect_gt", left, right, message)) {
    record_failure(std::move(*text), location);
  }
}

// Records a failure and goes on unless left >= right.
template <typename Left, typename Right>
void expect_ge(const Left& left, const Right& right, std::string_view message = {},
               SourceLocation location = SourceLocation::current()) {
  using enum detail::Relation;
  if (auto text = detail::comparison_failure<GreaterEqual>("expect_ge", left, right, message)) {
    record_failure(std::move(*text), location);
  }
}

// Records a failure and goes on unless `part` occurs in `text`.
void expect_contains(std::string_view text, std::string_view part, std::string_view message = {},
                     SourceLocation location = SourceLocation::current());

}  // namespace runner
