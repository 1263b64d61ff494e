/*
 * Checks the text that value_text produces for strings, characters, numbers, pointers, standard
 * containers and wrappers, and user types. Each test builds a table of cases, whose printed text
 * is computed while the table is built, and expect_printed compares all of them and labels
 * failures. The small types at the top each lead to a different way of printing: a ValuePrinter
 * specialisation, an operator<<, or just the type's name and size. Long strings and ranges are
 * checked on both sides of the point where the output is cut.
 */
#include "runner/value_printer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <forward_list>
#include <limits>
#include <list>
#include <map>
#include <numeric>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace {

// A type with both a printer of its own and an operator<<: the printer wins.
struct Point {
  int x;
  int y;
};
// Nothing calls this as long as the printer wins, hence maybe_unused to keep the compiler from
// warning. If the order were reversed, "not this" would show up in the UserTypes test.
[[maybe_unused]] std::ostream& operator<<(std::ostream& stream, const Point&) {
  return stream << "not this";
}

// A type known only by its operator<<.
struct Temperature {
  double celsius;
};
std::ostream& operator<<(std::ostream& stream, const Temperature& t) {
  return stream << t.celsius << " C";
}

// Types with nothing to print them by.
struct Opaque {
  char bytes[16];
};
// An object of an empty class still has size 1 in C++, which is why the expected text says "1
// byte".
struct Empty {};

enum class Color { Red, Green, Blue };

}  // namespace

namespace palette {
// 200 doesn't fit in a signed char, so reading the value with the wrong sign would print -56. The
// named namespace shows up in the printed type, unlike the unnamed one around Color.
enum Shade : unsigned char { Light = 1, Dark = 200 };
}  // namespace palette

// A specialisation can't be declared inside the unnamed namespace, which is why that is closed
// above and opened again below. It must also come before the first use that prints a Point.
template <>
struct runner::ValuePrinter<Point> {
  static void print(std::string& out, const Point& p) {
    out += "Point{";
    // Members go through print_value, which appends to the same string, so they look as they would
    // when printed alone.
    runner::print_value(out, p.x);
    out += ", ";
    runner::print_value(out, p.y);
    out += '}';
  }
};

namespace {

using runner::value_text;

struct PrintCase {
  std::string what;
  std::string printed;
  std::string expected;
};

void expect_printed(const std::vector<PrintCase>& cases) {
  // EXPECT rather than ASSERT lets the remaining cases run after a failure.
  for (const PrintCase& c : cases) EXPECT_EQ(c.printed, c.expected) << c.what;
}

std::string address_of(const void* pointer) {
  // Room for "0x", 16 hexadecimal digits and the NUL, which is 19 characters for a 64-bit address.
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

void a_function() {}

TEST(ValuePrinter, StringsAsLiterals) {
  const char* const null_text = nullptr;
  char writable[] = "w";
  char* writable_pointer = writable;
  char buffer[8] = "ab";
  // With no NUL in it, this array can be printed correctly just because its size is part of its
  // type; read as a plain pointer, it would run past the end.
  const char unterminated[2] = {'a', 'b'};
  expect_printed({
      {"std::string", value_text(std::string("abc")), R"("abc")"},
      {"std::string_view", value_text(std::string_view("abc")), R"("abc")"},
      {"const char*", value_text(static_cast<const char*>("abc")), R"("abc")"},
      {"char*", value_text(writable_pointer), R"("w")"},
      {"a literal", value_text("abc"), R"("abc")"},
      {"a buffer ends at its NUL", value_text(buffer), R"("ab")"},
      {"a buffer without NUL ends at its end", value_text(unterminated), R"("ab")"},
      {"empty", value_text(""), R"("")"},
      {"null char pointer", value_text(null_text), "nullptr"},
      {"quote and backslash", value_text(R"(say "hi" \o/)"), R"("say \"hi\" \\o/")"},
      {"tab, return, line feed", value_text("a\tb\rc\nd"), R"("a\tb\rc\nd")"},
      {"other controls", value_text("\x01\x1b[0m\x7f"), R"("\u{1}\u{1b}[0m\u{7f}")"},
      {"embedded NUL", value_text(std::string("a\0b", 3)), R"("a\u{0}b")"},
      {"well-formed UTF-8 kept", value_text("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"a stray byte",
       value_text("a\xFF"
                  "b"),
       R"("a\x{ff}b")"},
      {"a truncated character", value_text("\xE2\x82"), R"("\x{e2}\x{82}")"},
      {"a surrogate", value_text("\xED\xA0\x80"), R"("\x{ed}\x{a0}\x{80}")"},
      {"a single quote stays", value_text("it's"), R"("it's")"},
  });
}

TEST(ValuePrinter, LongStringsShowTheirStartAndCountTheRest) {
  const std::string page(4096, 'a');
  // A two-byte character across the limit is left out whole.
  const std::string straddling = std::string(4095, 'a') + "\xC3\xA9" + std::string(10, 'b');
  // The limit is 4096 bytes, so 5000 leaves 904. The straddling string has 4095 + 2 + 10 = 4107
  // bytes; cutting at 4096 would split the two-byte character, so 4095 are shown and 12 counted.
  expect_printed({
      {"at the limit", value_text(page), '"' + page + '"'},
      {"one past", value_text(page + "z"), '"' + page + "\"...and 1 more byte"},
      {"far past", value_text(std::string(5000, 'a')), '"' + page + "\"...and 904 more bytes"},
      {"a character across the limit", value_text(straddling),
       '"' + std::string(4095, 'a') + "\"...and 12 more bytes"},
  });
}

TEST(ValuePrinter, CharactersAsLiterals) {
  // The quote that needs escaping is the reverse of the one in strings: '\'' is escaped and '"' is
  // not. The wide character types print their code with the type's name, so U+1F600 appears as
  // 128512.
  expect_printed({
      {"letter", value_text('a'), "'a'"},
      {"line feed", value_text('\n'), R"('\n')"},
      {"single quote", value_text('\''), R"('\'')"},
      {"double quote", value_text('"'), R"('"')"},
      {"backslash", value_text('\\'), R"('\\')"},
      {"control", value_text('\x01'), R"('\u{1}')"},
      {"NUL", value_text('\0'), R"('\u{0}')"},
      {"a byte above ASCII", value_text('\xE9'), R"('\x{e9}')"},
      {"wchar_t", value_text(L'a'), "wchar_t(97)"},
      {"char8_t", value_text(u8'a'), "char8_t(97)"},
      {"char16_t", value_text(u'\u00e9'), "char16_t(233)"},
      {"char32_t", value_text(U'\U0001F600'), "char32_t(128512)"},
  });
}

TEST(ValuePrinter, NumbersExactlyAndShortest) {
  // signed char and uint8_t print as numbers, although a stream would write them as characters.
  // Floating-point values use the fewest digits that read back to the same value in their own
  // type: 0.1f gives "0.1", while widening it to double first would give extra digits.
  expect_printed({
      {"int", value_text(-42), "-42"},
      {"int64 min", value_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"uint64 max", value_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {"signed char as a number", value_text(static_cast<signed char>(-5)), "-5"},
      {"uint8_t as a number", value_text(std::uint8_t{200}), "200"},
      {"bool true", value_text(true), "true"},
      {"bool false", value_text(false), "false"},
      {"double", value_text(0.1), "0.1"},
      {"double sum", value_text(0.1 + 0.2), "0.30000000000000004"},
      {"whole double", value_text(2.0), "2"},
      {"negative zero", value_text(-0.0), "-0"},
      {"large double", value_text(1e100), "1e+100"},
      {"float", value_text(0.1f), "0.1"},
      {"long double", value_text(0.1L), "0.1"},
      {"infinity", value_text(-std::numeric_limits<double>::infinity()), "-inf"},
      {"not a number", value_text(std::numeric_limits<double>::quiet_NaN()), "nan"},
  });
}

TEST(ValuePrinter, PointersEnumerationsAndNull) {
  int number = 0;
  const int* const null_int = nullptr;
  // Function pointers don't convert to const void* implicitly, so the expected address needs a
  // reinterpret_cast.
  void (*const function)() = a_function;
  expect_printed({
      {"nullptr", value_text(nullptr), "nullptr"},
      {"null pointer", value_text(null_int), "nullptr"},
      {"pointer", value_text(&number), address_of(&number)},
      {"function pointer", value_text(function),
       address_of(reinterpret_cast<const void*>(function))},
      {"scoped enumeration", value_text(Color::Blue), "Color(2)"},
      {"enumeration in a namespace", value_text(palette::Dark), "palette::Shade(200)"},
      {"std::byte", value_text(std::byte{7}), "std::byte(7)"},
  });
  // Both sides of the pointer cases depend on the %p format, so this checks separately that it
  // starts with "0x" here.
  EXPECT_TRUE(address_of(&number).starts_with("0x")) << address_of(&number);
}

TEST(ValuePrinter, OptionalsVariantsPairsAndTuples) {
  // An optional or variant prints just the value it holds, with no wrapper around it. The empty
  // states therefore need texts of their own, std::nullopt and std::monostate{}.
  expect_printed({
      {"optional with a value", value_text(std::optional<int>(3)), "3"},
      {"optional string", value_text(std::optional<std::string>("a")), R"("a")"},
      {"empty optional", value_text(std::optional<int>()), "std::nullopt"},
      {"nullopt", value_text(std::nullopt), "std::nullopt"},
      {"variant", value_text(std::variant<int, std::string>("x")), R"("x")"},
      {"variant int", value_text(std::variant<int, std::string>(4)), "4"},
      {"monostate", value_text(std::variant<std::monostate, int>()), "std::monostate{}"},
      {"pair", value_text(std::pair(1, "a")), R"({1, "a"})"},
      {"tuple", value_text(std::tuple(1, 'b', std::string("c"), 0.5)), R"({1, 'b', "c", 0.5})"},
      {"empty tuple", value_text(std::tuple<>()), "{}"},
  });
}

TEST(ValuePrinter, ValuelessVariant) {
  struct ThrowsOnCopy {
    ThrowsOnCopy() = default;
    ThrowsOnCopy(const ThrowsOnCopy&) { throw std::runtime_error("no copy"); }
  };
  const ThrowsOnCopy original;
  std::variant<int, ThrowsOnCopy> variant;
  // emplace destroys the int before constructing the new alternative, so the exception from the
  // copy constructor leaves the variant holding nothing. That is the state printed next.
  EXPECT_THROW(variant.emplace<ThrowsOnCopy>(original), std::runtime_error);
  EXPECT_EQ(value_text(variant), "std::variant (valueless by exception)");
}

TEST(ValuePrinter, RangesElementByElement) {
  const int array[] = {1, 2, 3};
  // The elements of vector<bool> are proxy objects, yet must print as true and false. Map elements
  // are pairs and take the pair form, which gives the inner braces.
  expect_printed({
      {"vector", value_text(std::vector{1, 2, 3}), "{1, 2, 3}"},
      {"empty vector", value_text(std::vector<int>()), "{}"},
      {"array", value_text(array), "{1, 2, 3}"},
      {"std::array", value_text(std::array{0.5, 1.5}), "{0.5, 1.5}"},
      {"strings", value_text(std::vector<std::string>{"a", "b\n"}), R"({"a", "b\n"})"},
      {"chars", value_text(std::list{'x', 'y'}), "{'x', 'y'}"},
      {"map", value_text(std::map<int, std::string>{{1, "a"}, {2, "b"}}),
       R"({{1, "a"}, {2, "b"}})"},
      {"nested", value_text(std::vector<std::vector<int>>{{1}, {}}), "{{1}, {}}"},
      {"bits", value_text(std::vector<bool>{true, false}), "{true, false}"},
      {"optionals", value_text(std::vector<std::optional<int>>{1, std::nullopt}),
       "{1, std::nullopt}"},
  });
}

// 0, 1, ... count - 1.
std::vector<int> numbers(int count) {
  // count must not be negative, as the cast would turn it into a huge size.
  std::vector<int> all(static_cast<std::size_t>(count));
  std::iota(all.begin(), all.end(), 0);
  return all;
}

std::string numbers_up_to(int last) {
  std::string text;
  // The trailing ", " stays on purpose: callers append either the last number or "...and N more}".
  for (int i = 0; i <= last; ++i) text += std::to_string(i) + ", ";
  return text;
}

TEST(ValuePrinter, LongRangesShowThirtyTwoAndCountTheRest) {
  // forward_list has no size(), so the remainder has to be counted by walking the list: 40
  // elements less the 32 shown leaves 8.
  std::forward_list<int> unsized(40);
  std::iota(unsized.begin(), unsized.end(), 0);
  // Exactly 32 elements print in full, so the expected text ends with 31 and no count. From 33 on,
  // 0 to 31 are shown and the rest counted: 100 - 32 = 68.
  expect_printed({
      {"thirty-two", value_text(numbers(32)), '{' + numbers_up_to(30) + "31}"},
      {"thirty-three", value_text(numbers(33)), '{' + numbers_up_to(31) + "...and 1 more}"},
      {"a hundred", value_text(numbers(100)), '{' + numbers_up_to(31) + "...and 68 more}"},
      {"counted by walking", value_text(unsized), '{' + numbers_up_to(31) + "...and 8 more}"},
  });
}

TEST(ValuePrinter, UserTypes) {
  // A path can be iterated, and its elements are paths again, so treating it as a range would not
  // print it as one string. Point is also printed inside a vector and an optional, to show that
  // its own printer is used for nested values too.
  expect_printed({
      {"own printer before operator<<", value_text(Point{1, -2}), "Point{1, -2}"},
      {"own printer inside a range", value_text(std::vector{Point{1, 2}, Point{3, 4}}),
       "{Point{1, 2}, Point{3, 4}}"},
      {"own printer inside an optional", value_text(std::optional(Point{0, 0})), "Point{0, 0}"},
      {"operator<<", value_text(Temperature{21.5}), "21.5 C"},
      {"operator<< of the library", value_text(std::complex<double>(1, 2)), "(1,2)"},
      {"a path prints as itself, not as its parts", value_text(std::filesystem::path("/a/b")),
       R"("/a/b")"},
      {"opaque", value_text(Opaque{}), "Opaque (16 bytes)"},
      {"empty opaque", value_text(Empty{}), "Empty (1 byte)"},
      {"opaque inside a pair", value_text(std::pair(Empty{}, 1)), "{Empty (1 byte), 1}"},
  });
}

}  // namespace
