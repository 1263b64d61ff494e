// The values of QOR_TOOL_TIMEOUT that give a limit, and the messages that
// refuse the others; that a refusal fails the scenario is tested end to end.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/tool/tool_time_limit.hpp"

namespace {

using std::chrono::seconds;
using Limit = std::optional<seconds>;

// A value of nullopt stands for an unset variable, while a limit of nullopt stands for no limit at
// all, so the two empty optionals mean different things.
struct LimitCase {
  std::optional<std::string> value;
  Limit limit;
};

class ToolTimeLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(ToolTimeLimit, GivesTheLimit) {
  const auto& value = GetParam().value;
  // The conditional names the optional type because the stored string and nullopt have no common
  // type of their own. The view points into the test parameter, which outlives the call.
  const auto result =
      support::tool_time_limit(value ? std::optional<std::string_view>(*value) : std::nullopt);
  // The assertion must come first: std::get throws when the variant holds the other alternative.
  // The streamed refusal text is read only when the assertion fails.
  ASSERT_TRUE(std::holds_alternative<Limit>(result)) << std::get<std::string>(result);
  EXPECT_EQ(std::get<Limit>(result), GetParam().limit);
}

// An unset variable gives the default of 60 seconds, and "0" switches the limit off. Leading zeros
// are read as decimal, so "007" is 7 seconds, and 4294967295 is the largest value accepted.
INSTANTIATE_TEST_SUITE_P(, ToolTimeLimit,
                         testing::Values(LimitCase{std::nullopt, seconds(60)},
                                         LimitCase{"0", std::nullopt}, LimitCase{"1", seconds(1)},
                                         LimitCase{"007", seconds(7)},
                                         LimitCase{"4294967295", seconds(4294967295)}));

struct RefusalCase {
  std::string value;
  std::string message;
};

class RefusedToolTimeLimit : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedToolTimeLimit, NamesTheVariableTheValueAndWhatIsWrong) {
  const auto result = support::tool_time_limit(GetParam().value);
  ASSERT_TRUE(std::holds_alternative<std::string>(result)) << GetParam().value;
  EXPECT_EQ(std::get<std::string>(result), GetParam().message);
}

// Both texts stop just before the opening quote, so each case appends the refused value with its
// quotes.
const std::string kNotWhole =
    "QOR_TOOL_TIMEOUT must be a whole number of seconds (0 for no limit), not ";
const std::string kTooLarge =
    "QOR_TOOL_TIMEOUT is too large: it must be at most 4294967295 seconds (0 for no limit), not ";

// The value is quoted as given, leading zeros included, except that a tab appears as a backslash
// and a "t". 4294967296 is one past the bound. 18446744073709551615 just fits in 64 unsigned bits
// and 99999999999999999999 does not, yet both must get the same message, so an overflow may
// neither wrap round nor count as malformed.
INSTANTIATE_TEST_SUITE_P(
    , RefusedToolTimeLimit,
    testing::Values(RefusalCase{"", kNotWhole + "\"\""}, RefusalCase{"abc", kNotWhole + "\"abc\""},
                    RefusalCase{"+5", kNotWhole + "\"+5\""},
                    RefusalCase{"-1", kNotWhole + "\"-1\""},
                    RefusalCase{"\t", kNotWhole + "\"\\t\""},
                    // Digits followed by something else are no number, however long.
                    RefusalCase{"99999999999999999999x", kNotWhole + "\"99999999999999999999x\""},
                    RefusalCase{"4294967296", kTooLarge + "\"4294967296\""},
                    RefusalCase{"0004294967296", kTooLarge + "\"0004294967296\""},
                    RefusalCase{"18446744073709551615", kTooLarge + "\"18446744073709551615\""},
                    RefusalCase{"99999999999999999999", kTooLarge + "\"99999999999999999999\""}));

}  // namespace
