/*
 * Leaves the time a NotTimed object lives out of the running test's time.
 */
#include "runner/not_timed.hpp"

#include "runner/exec/running_test.hpp"

namespace runner {

NotTimed::NotTimed() : state_(current_test_state()) {
  if (state_) state_->pause();
}

NotTimed::~NotTimed() {
  if (state_) state_->resume();
}

}  // namespace runner
