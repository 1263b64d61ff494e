// The terminfo parameter language and the removal of delay markers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/terminal/terminfo/parameters.hpp"
#include "selftest/runner/terminal/terminfo_fixture.hpp"

namespace {

using runner::TparmValue;

// Each call starts with zeroed statics, so a variable stored by one case cannot reach the next. An
// empty optional means the string was rejected.
std::optional<std::string> expand(std::string_view capability,
                                  std::vector<TparmValue> params = {}) {
  runner::TparmStatics statics{};
  return runner::expand_parameters(capability, params, statics);
}

struct Case {
  const char* capability;
  std::vector<TparmValue> params;
  const char* expected;
};

// A case that fails to expand ends this helper, and the rest of its list is not tried; a wrong
// expansion is recorded and the loop goes on.
void expect_expansions(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto result = expand(c.capability, c.params);
    ASSERT_TRUE(result) << c.capability;
    EXPECT_EQ(selftest::visible(*result), selftest::visible(c.expected)) << c.capability;
  }
}

// Values pass through a stack: %{12} and %{30} push, %+ replaces both with 42 and %d prints it. A
// zero given to %c comes out as byte 0x80 instead of a NUL.
TEST(ExpandParameters, PrintsParametersAndConstants) {
  expect_expansions({
      {"plain text", {}, "plain text"},
      {"100%%", {}, "100%"},
      {"%p1%d", {42}, "42"},
      {"%p1%d", {-7}, "-7"},
      {"%p9%d%p1%d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "91"},
      {"[%p3%d]", {1}, "[0]"},  // missing parameters are 0
      {"%p1%c", {65}, "A"},
      {"%p1%c", {0}, "\x80"},
      {"%p1%s", {std::string("abc")}, "abc"},
      {"%p1%s", {12}, "12"},
      {"%p1%x %p1%X %p1%o", {255}, "ff FF 377"},
      {"%'A'%d", {}, "65"},
      {"%{12}%{30}%+%d", {}, "42"},
      {"%p1%l%d", {std::string("hello")}, "5"},
      {"%d", {}, "0"},  // an empty stack gives 0
  });
}

// The colon keeps the flags - and + apart from the operators %- and %+. Width and precision
// combine as in printf: %3.2d turns 5 into "05" and then pads it to " 05".
TEST(ExpandParameters, FormatsLikePrintf) {
  expect_expansions({
      {"%p1%:-5d|", {42}, "42   |"},
      {"%p1%:+d", {5}, "+5"},
      {"%p1% d", {5}, " 5"},
      {"%p1%5d|", {-42}, "  -42|"},
      {"%p1%05d", {-42}, "-0042"},
      {"%p1%3.2d", {5}, " 05"},
      {"%p1%.0d", {0}, ""},
      {"%p1%02x", {10}, "0a"},
      {"%p1%#o", {8}, "010"},
      {"%p1%#x", {255}, "0xff"},
      {"%p1%#X", {255}, "0XFF"},
      {"%p1%#x", {0}, "0"},
      {"%p1%#05x", {10}, "0x00a"},
      {"%p1%x", {-1}, "ffffffff"},
      {"%p1%:-4s|", {std::string("ab")}, "ab  |"},
      {"%p1%4s|", {std::string("ab")}, "  ab|"},
      {"%p1%5.1s", {std::string("abc")}, "    a"},
  });
}

// The value pushed last is the right operand, so 7 then 2 with %- gives 5. Dividing by zero, or
// taking the remainder, yields 0. %i adds one to the first two parameters and leaves the third
// alone.
TEST(ExpandParameters, ComputesWithTheOperators) {
  expect_expansions({
      {"%{7}%{2}%-%d", {}, "5"},
      {"%{7}%{2}%*%d", {}, "14"},
      {"%{7}%{2}%/%d", {}, "3"},
      {"%{7}%{2}%m%d", {}, "1"},
      {"%{7}%{0}%/%d %{7}%{0}%m%d", {}, "0 0"},
      {"%{6}%{3}%&%d %{6}%{3}%|%d %{6}%{3}%^%d", {}, "2 7 5"},
      {"%{2}%{2}%=%d %{3}%{2}%>%d %{3}%{2}%<%d", {}, "1 1 0"},
      {"%{1}%{0}%A%d %{1}%{0}%O%d %{0}%{0}%O%d", {}, "0 1 0"},
      {"%{0}%!%d %{5}%!%d %{0}%~%d", {}, "1 0 -1"},
      {"%{2147483647}%{1}%+%d", {}, "-2147483648"},  // wraps, as 32-bit ints do
      {"%i%p1%d;%p2%d;%p3%d", {1, 2, 3}, "2;3;3"},
      {"%p1%Pa%ga%ga%+%d", {3}, "6"},
      {"%p1%PZ%gZ%d", {4}, "4"},
  });
}

// The final dot shows that output resumes after the closing %;. In the nested string a false first
// parameter must skip the whole inner conditional, its %e included, to reach the outer %e and
// print C.
TEST(ExpandParameters, FollowsConditionalsAndElseIfChains) {
  const char* chain = "%?%p1%{1}%=%ta%e%p1%{2}%=%tb%e%p1%{3}%=%tc%ed%;.";
  const char* nested = "%?%p1%t%?%p2%tA%eB%;%eC%;.";
  expect_expansions({
      {"%?%p1%tyes%eno%;", {1}, "yes"},
      {"%?%p1%tyes%eno%;", {0}, "no"},
      {"<%?%p1%tyes%;>", {0}, "<>"},
      {chain, {1}, "a."},
      {chain, {2}, "b."},
      {chain, {3}, "c."},
      {chain, {4}, "d."},
      {nested, {1, 1}, "A."},
      {nested, {1, 0}, "B."},
      {nested, {0, 1}, "C."},
  });
}

TEST(ExpandParameters, ExpandsRealColourCapabilities) {
  // Three ranges: 3 takes the first branch as 33, 12 the second as 9 and 12 - 8 = 4, and 200 the
  // indexed form.
  const char* xterm = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  // Splits a 24-bit colour into its bytes: 0x123456 / 65536 is 18, 0x123456 / 256 masked with 255
  // is 52, and the low byte is 86.
  const char* direct =
      "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m";
  expect_expansions({
      {xterm, {3}, "\x1b[33m"},
      {xterm, {12}, "\x1b[94m"},
      {xterm, {200}, "\x1b[38;5;200m"},
      {direct, {0x123456}, "\x1b[38:2::18:52:86m"},
  });
}

// Both calls share one statics object, which the expand helper would not allow. Q keeps its 7 for
// the second call, while q starts again at 0.
TEST(ExpandParameters, StaticVariablesOutliveOneExpansionAndDynamicOnesDoNot) {
  runner::TparmStatics statics{};
  const std::vector<TparmValue> seven{7};
  ASSERT_TRUE(runner::expand_parameters("%p1%PQ%p1%Pq", seven, statics));
  EXPECT_EQ(runner::expand_parameters("%gQ%d,%gq%d", {}, statics), "7,0");
}

TEST(ExpandParameters, RejectsMalformedStrings) {
  const std::vector<TparmValue> text{std::string("abc")};
  for (const char* bad :
       {"%", "%z", "%p0", "%pa", "%P1", "%g%", "%{12", "%{x}", "%'a", "%5q", "%:-5", "%99999d"}) {
    EXPECT_FALSE(expand(bad, {1})) << bad;
  }
  // Well-formed strings fail as well when a text value reaches a place that needs a number: %d, an
  // operand of %+ or the condition before %t.
  EXPECT_FALSE(expand("%p1%d", text));
  EXPECT_FALSE(expand("%p1%{1}%+", text));
  EXPECT_FALSE(expand("%?%p1%tx%;", text));
}

// A marker needs a number, which may begin with its decimal point, and may carry * and / after it.
// Without a number or the closing bracket the text stays as it is.
TEST(RemoveDelays, LeavesOutWellFormedMarkersOnly) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"\x1b[m$<2>", "\x1b[m"}, {"a$<5>b$<10>c", "abc"},  {"$<2.5*/>x", "x"},
      {"$<.5>x", "x"},          {"$<*>x", "$<*>x"},       {"$<5", "$<5"},
      {"$<x>", "$<x>"},         {"costs $5", "costs $5"},
  };
  for (const auto& c : cases) EXPECT_EQ(runner::remove_delays(c.text), c.expected) << c.text;
}

}  // namespace
