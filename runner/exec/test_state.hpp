// What the threads of one running test share besides its output: the aborts
// of the threads its body spawned, and the pauses of its clock.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runner/exec/test_outcome.hpp"

namespace runner {

class TestState {
 public:
  using Clock = std::chrono::steady_clock;

  // Records how a spawned thread aborted; the first abort is kept.
  void note_spawned_abort(BodyOutcome abort);
  std::optional<BodyOutcome> spawned_abort() const;

  // Pauses nest and may come from several threads of the test: the clock
  // stands still while at least one is open.
  void pause();
  void resume();
  // Time the clock stood still up to `now`, an open pause included.
  Clock::duration paused_time(Clock::time_point now) const;

 private:
  mutable std::mutex mutex_;
  std::optional<BodyOutcome> spawned_abort_;
  int open_pauses_ = 0;
  Clock::time_point paused_since_{};
  Clock::duration paused_{};
};

// The state of the test the calling thread works for, or null outside tests.
std::shared_ptr<TestState> current_test_state();
void set_current_test_state(std::shared_ptr<TestState> state);

}  // namespace runner
