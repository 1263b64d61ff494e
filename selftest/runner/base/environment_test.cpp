// Reads of the process environment: a variable whose bytes are not UTF-8 is
// set, but gives no text.

#include "runner/base/environment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct LookupCase {
  const char* label;
  std::optional<std::string> value;  // nothing: unset
  std::optional<std::string> text;
};

// A lookup gives a variable's bytes, and its text only when they are UTF-8:
// the process environment through env_text, and a table alike.
TEST(EnvLookup, GivesTheBytesAndTheTextOnlyWhenItIsText) {
  const std::vector<LookupCase> cases = {
      {"unset", std::nullopt, std::nullopt},
      {"empty", "", ""},
      {"text", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"bytes", "a\xff", std::nullopt},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.label);
    const selftest::ScopedVariable set(variable, c.value);
    const runner::EnvLookup process = runner::env_text;
    const runner::EnvLookup table([&c](const char* name) -> std::optional<std::string> {
      return std::string_view(name) == variable ? c.value : std::nullopt;
    });
    for (const runner::EnvLookup* lookup : {&process, &table}) {
      EXPECT_EQ(lookup->bytes(variable), c.value);
      EXPECT_EQ((*lookup)(variable), c.text);
    }
  }
}

}  // namespace
