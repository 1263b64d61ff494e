/*
 * Pauses the current test for the object's lifetime, holding its state so that the destructor
 * resumes that same test.
 */
#include "runner/not_timed.hpp"

#include "runner/exec/running_test.hpp"

namespace runner {

struct detail::PausedTest {
  std::shared_ptr<TestState> state;
};

NotTimed::NotTimed() {
  auto state = current_test_state();
  if (!state) return;
  paused_ = std::make_unique<detail::PausedTest>(detail::PausedTest{std::move(state)});
  paused_->state->pause();
}

NotTimed::~NotTimed() {
  if (paused_) paused_->state->resume();
}

}  // namespace runner
