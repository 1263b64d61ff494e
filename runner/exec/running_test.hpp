// What the threads of one running test share besides its output: the
// failures its threads recorded, the failures of the threads its body spawned,
// whether its result has been reported, and the pauses of its clock.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runner/exec/body_outcome.hpp"

namespace runner {

class TestState {
 public:
  using Clock = std::chrono::steady_clock;

  // `test_name` views the registry's literal.
  explicit TestState(std::string_view test_name) : test_name_(test_name) {}

  std::string_view test_name() const { return test_name_; }

  // Records how a spawned thread failed; the first failure is kept. False once
  // the result has been closed: the failure came late, and the caller must make
  // it known itself.
  bool note_spawned_failure(BodyOutcome failure);
  // Records a failure that let its thread go on; the first message is kept.
  // False once the result has been closed, as for spawned failures.
  bool note_recorded_failure(std::string message);
  // Closes the result to both and gives what was recorded so far. One step
  // under the lock, so that every failure is either in the result or late,
  // never neither.
  RecordedFailures close_result();

  // Pauses nest and may come from several threads of the test: the clock
  // stands still while at least one is open.
  void pause();
  void resume();
  // Time the clock stood still up to `now`, an open pause included.
  Clock::duration paused_time(Clock::time_point now) const;

 private:
  const std::string_view test_name_;
  mutable std::mutex mutex_;
  RecordedFailures recorded_;
  bool closed_ = false;
  int open_pauses_ = 0;
  Clock::time_point paused_since_{};
  Clock::duration paused_{};
};

// The state of the test the calling thread works for, or null outside tests.
std::shared_ptr<TestState> current_test_state();
void set_current_test_state(std::shared_ptr<TestState> state);

// Records that a test failed after its result was closed; the run then fails
// whatever its tally says.
void note_late_failure();
bool late_failure_noted();

}  // namespace runner
