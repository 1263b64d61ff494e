// Which names a test may have: the same rule where a table's rows compile
// (runner::is_valid_test_name) and where a run starts (invalid_name_texts).
#include "runner/exec/valid_names.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "runner/table.hpp"

namespace {

using runner::TestEntry;

// One name with the verdict expected of it; the verdict is not a field of its own but follows from
// whether `shown` is empty.
struct NameCase {
  const char* what;
  std::string_view name;
  std::string shown;  // as the refusal quotes it; empty for a valid name
};

using namespace std::string_view_literals;

const NameCase kNames[] = {
    {"ASCII with spaces and colons", "table::a row, (with) punctuation!", ""},
    {"two-byte character", "caf\xC3\xA9", ""},
    {"three-byte character", "\xE2\x82\xAC 10", ""},
    {"four-byte character", "party \xF0\x9F\x8E\x89", ""},
    {"the first and the last code points above ASCII", "\xC2\x80 \xF4\x8F\xBF\xBF", ""},
    {"Latin-1 byte", "caf\xE9", R"("caf\x{e9}")"},
    {"NUL", "nul\0inside"sv, R"("nul\u{0}inside")"},
    {"tab", "tab\there", R"("tab\there")"},
    {"line feed", "line\nfeed", R"("line\nfeed")"},
    {"carriage return", "end\r", R"("end\r")"},
    {"escape", "\x1B[31mred", R"("\u{1b}[31mred")"},
    {"unit separator", "end\x1F", R"("end\u{1f}")"},
    {"DEL", "del\x7F", R"("del\u{7f}")"},
    {"overlong two-byte slash", "\xC0\xAF", R"("\x{c0}\x{af}")"},
    {"overlong three-byte form", "\xE0\x80\xAF", R"("\x{e0}\x{80}\x{af}")"},
    {"overlong four-byte form", "\xF0\x8F\xBF\xBF", R"("\x{f0}\x{8f}\x{bf}\x{bf}")"},
    {"three-byte sequence cut at the end", "euro\xE2\x82", R"("euro\x{e2}\x{82}")"},
    {"four-byte sequence cut before ASCII", "\xF0\x9F\x8E!", R"("\x{f0}\x{9f}\x{8e}!")"},
    {"lone continuation byte", "\x80", R"("\x{80}")"},
    {"surrogate", "\xED\xA0\x80", R"("\x{ed}\x{a0}\x{80}")"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\x{f4}\x{90}\x{80}\x{80}")"},
    {"lead byte F5", "\xF5\x80\x80\x80", R"("\x{f5}\x{80}\x{80}\x{80}")"},
};

// The number is fixed at 2 because each case is put second of three entries, and positions count
// from 1.
constexpr std::string_view kRefusal =
    "the name of test 2 in the registry is not valid UTF-8 without control characters: ";

TEST(ValidNames, RowsThatCompileAndRegistriesThatRunTakeTheSameNames) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    const bool valid = c.shown.empty();
    EXPECT_EQ(runner::is_valid_test_name(c.name), valid);
    // The valid neighbours show that one bad name does not draw a refusal for the entries around
    // it.
    const std::array<TestEntry, 3> registry{
        {{.name = "first"}, {.name = c.name}, {.name = "last"}}};
    // Stays empty for a valid name, so the comparison also fails on a refusal too many.
    std::vector<std::string> expected;
    if (!valid) expected.push_back(std::string(kRefusal) + c.shown);
    EXPECT_EQ(runner::invalid_name_texts(registry), expected);
  }
}

// Valid names produce no text but still take up a position: the second refusal says 3, not 2,
// because "valid" stands between the two bad names.
TEST(ValidNames, EachInvalidNameIsNamedByItsPositionInRegistryOrder) {
  const std::array<TestEntry, 5> registry{{
      {.name = "tab\tfirst"},
      {.name = "valid"},
      {.name = "caf\xE9"},
      {.name = "caf\xC3\xA9"},
      {.name = "nul\0last"sv},
  }};
  const std::string lead = "the name of test ";
  const std::string rule = " in the registry is not valid UTF-8 without control characters: ";
  EXPECT_EQ(runner::invalid_name_texts(registry),
            (std::vector<std::string>{lead + "1" + rule + R"("tab\tfirst")",
                                      lead + "3" + rule + R"("caf\x{e9}")",
                                      lead + "5" + rule + R"("nul\u{0}last")"}));
}

// The rule holds where the rows are constant, as QOR_TABLE checks them.
static_assert(runner::is_valid_test_name("caf\xC3\xA9"));
// E9 opens a three-byte sequence in UTF-8, and here no continuation byte follows it.
static_assert(!runner::is_valid_test_name("caf\xE9"));

}  // namespace
