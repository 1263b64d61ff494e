// NotTimed against a test state set up by hand, as the runner sets it up for
// a body: the test's clock stands still while one lives, and nests.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "runner/exec/running_test.hpp"
#include "runner/not_timed.hpp"

namespace {

using Clock = runner::TestState::Clock;
using std::chrono::seconds;

class NotTimedInTest : public testing::Test {
 protected:
  NotTimedInTest() { runner::set_current_test_state(state_); }
  ~NotTimedInTest() override { runner::set_current_test_state(nullptr); }

  // How much of the span from `from` to five seconds later the clock stood
  // still.
  Clock::duration paused_over_five_seconds(Clock::time_point from) const {
    return state_->paused_time(from + seconds(5)) - state_->paused_time(from);
  }

  std::shared_ptr<runner::TestState> state_ = std::make_shared<runner::TestState>("t");
};

TEST_F(NotTimedInTest, StopsTheClockWhileItLives) {
  std::optional<runner::NotTimed> waiting;
  waiting.emplace();
  EXPECT_EQ(paused_over_five_seconds(Clock::now()), seconds(5));
  waiting.reset();
  EXPECT_EQ(paused_over_five_seconds(Clock::now()), Clock::duration::zero());
}

TEST_F(NotTimedInTest, NestedPausesKeepTheClockStoppedUntilTheOuterEnds) {
  std::optional<runner::NotTimed> outer;
  outer.emplace();
  { const runner::NotTimed inner; }
  EXPECT_EQ(paused_over_five_seconds(Clock::now()), seconds(5));
  outer.reset();
  EXPECT_EQ(paused_over_five_seconds(Clock::now()), Clock::duration::zero());
}

}  // namespace
