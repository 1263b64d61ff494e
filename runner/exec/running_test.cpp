/*
 * Threads of one test share a state object through a thread-local pointer and record failures in
 * it until its result is closed. A failure refused after that can be flagged for the whole process
 * instead. One mutex guards both the record and the pause clock.
 */
#include "runner/exec/running_test.hpp"

#include <atomic>

namespace runner {
namespace {

thread_local std::shared_ptr<TestState> tl_state;
std::atomic<bool> late_failure{false};

}  // namespace

bool TestState::note_spawned_failure(BodyOutcome failure) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  if (!recorded_.spawned_failure) recorded_.spawned_failure = std::move(failure);
  return true;
}

bool TestState::note_recorded_failure(std::string message) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  if (!recorded_.first_failure) recorded_.first_failure = std::move(message);
  return true;
}

RecordedFailures TestState::close_result() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // closed_ is already set under this lock, so no later note writes into the moved-from record.
  return std::move(recorded_);
}

void TestState::pause() {
  std::lock_guard lock(mutex_);
  if (open_pauses_++ == 0) paused_since_ = Clock::now();
}

void TestState::resume() {
  std::lock_guard lock(mutex_);
  // Only the last open pause adds time: pauses begun at 0 s and 2 s and resumed at 3 s and 5 s add
  // 5 s once.
  if (--open_pauses_ == 0) paused_ += Clock::now() - paused_since_;
}

TestState::Clock::duration TestState::paused_time(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  return open_pauses_ > 0 ? paused_ + (now - paused_since_) : paused_;
}

std::shared_ptr<TestState> current_test_state() {
  return tl_state;
}

void set_current_test_state(std::shared_ptr<TestState> state) {
  tl_state = std::move(state);
}

void note_late_failure() {
  late_failure.store(true);
}

bool late_failure_noted() {
  return late_failure.load();
}

}  // namespace runner
