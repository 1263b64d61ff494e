// The test threads' way back to the coordinator, and the stop signal's way
// in: a stop wakes the coordinator once every result sent before it is taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "runner/report/writer.hpp"

namespace runner {

class ResultChannel {
 public:
  void send(FinishedTest finished) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(finished));
    }
    arrived_.notify_one();
  }

  // Asks the coordinator to finish the run. The first signal is kept.
  void request_stop(int signal) {
    {
      std::lock_guard lock(mutex_);
      if (stop_signal_ == 0) stop_signal_ = signal;
    }
    arrived_.notify_one();
  }

  // The signal that stopped the run, or 0.
  int stop_signal() {
    std::lock_guard lock(mutex_);
    return stop_signal_;
  }

  // Waits for the next result, without limit; none once the run is stopped
  // and every result sent before has been taken.
  std::optional<FinishedTest> receive() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return !queue_.empty() || stop_signal_ != 0; });
    return pop();
  }

  // Waits for the next result until `deadline`; none when it passed first or
  // the run is stopped.
  std::optional<FinishedTest> receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, deadline, [&] { return !queue_.empty() || stop_signal_ != 0; });
    return pop();
  }

 private:
  std::optional<FinishedTest> pop() {
    if (queue_.empty()) return std::nullopt;
    FinishedTest finished = std::move(queue_.front());
    queue_.pop_front();
    return finished;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<FinishedTest> queue_;
  int stop_signal_ = 0;
};

}  // namespace runner
