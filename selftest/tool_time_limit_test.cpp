// The values of QOR_TOOL_TIMEOUT that give a limit; the malformed ones are
// tested end to end.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/tool_time_limit.hpp"

namespace {

using std::chrono::seconds;
using Limit = std::optional<seconds>;

// In value, nullopt is an unset variable; in limit, it is the absence of any limit.
struct LimitCase {
  std::optional<std::string> value;
  Limit limit;
};

class ToolTimeLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(ToolTimeLimit, GivesTheLimit) {
  const auto& value = GetParam().value;
  // The view refers to the string inside the test parameter, so nothing is copied and it stays
  // valid throughout the call.
  const auto result =
      support::tool_time_limit(value ? std::optional<std::string_view>(*value) : std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Limit>(result)) << std::get<std::string>(result);
  EXPECT_EQ(std::get<Limit>(result), GetParam().limit);
}

// The cases cover the 60-second default, "0" as no limit, decimal reading despite leading zeros,
// and a value that needs all 32 unsigned bits.
INSTANTIATE_TEST_SUITE_P(, ToolTimeLimit,
                         testing::Values(LimitCase{std::nullopt, seconds(60)},
                                         LimitCase{"0", std::nullopt}, LimitCase{"1", seconds(1)},
                                         LimitCase{"007", seconds(7)},
                                         LimitCase{"4294967295", seconds(4294967295)}));

}  // namespace
