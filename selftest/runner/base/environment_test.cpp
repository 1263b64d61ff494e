// Reads of the process environment: a variable whose bytes are not UTF-8 is
// set, but gives no text.

#include "runner/base/environment.hpp"

#include <gtest/gtest.h>

#include "selftest/helpers/scoped_variable.hpp"

namespace {

constexpr const char* variable = "QOR_SELFTEST_ENVIRONMENT";

TEST(EnvText, GivesTheValueOnlyWhenItIsText) {
  {
    const selftest::ScopedVariable unset(variable, std::nullopt);
    EXPECT_EQ(runner::env_text(variable), std::nullopt);
    EXPECT_FALSE(runner::env_is_set(variable));
  }
  {
    const selftest::ScopedVariable empty(variable, "");
    EXPECT_EQ(runner::env_text(variable), "");
    EXPECT_TRUE(runner::env_is_set(variable));
  }
  {
    const selftest::ScopedVariable text(variable, "caf\xc3\xa9");
    EXPECT_EQ(runner::env_text(variable), "caf\xc3\xa9");
  }
  {
    const selftest::ScopedVariable bytes(variable, "a\xff");
    EXPECT_EQ(runner::env_text(variable), std::nullopt);
    EXPECT_TRUE(runner::env_is_set(variable));
  }
}

}  // namespace
