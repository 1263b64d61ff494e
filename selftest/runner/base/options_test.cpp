/*
 * Checks that limits_for gives each kind of test its own pair of limits, and a fixed pair to the
 * Unknown kind.
 */
#include "runner/base/options.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using runner::TestType;
using runner::TimeLimits;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Each kind gets its own limits, set apart here so that a mix-up shows.
TEST(TimingOptions, LimitsForEachKindOfTest) {
  // Six different values: if Integration took the doctest pair, 5 and 6 ms would come back, not 3
  // and 4.
  const runner::TimingOptions timing{
      .unit_limits = {milliseconds(1), milliseconds(2)},
      .integration_limits = {milliseconds(3), milliseconds(4)},
      .doctest_limits = {milliseconds(5), milliseconds(6)},
  };
  const struct {
    TestType type;
    TimeLimits limits;
  } cases[] = {
      {TestType::Unit, {milliseconds(1), milliseconds(2)}},
      {TestType::Integration, {milliseconds(3), milliseconds(4)}},
      {TestType::Doctest, {milliseconds(5), milliseconds(6)}},
      {TestType::Unknown, {seconds(60), seconds(120)}},
  };
  for (const auto& c : cases) {
    // Names the failing kind by its enumerator's number.
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(timing.limits_for(c.type), c.limits);
  }
}

}  // namespace
