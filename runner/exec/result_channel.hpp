// The test threads' way back to the coordinator.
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

  // Waits for the next result, without limit.
  FinishedTest receive() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return !queue_.empty(); });
    return pop();
  }

  // Waits for the next result until `deadline`; none when it passed first.
  std::optional<FinishedTest> receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
      return std::nullopt;
    }
    return pop();
  }

 private:
  FinishedTest pop() {
    FinishedTest finished = std::move(queue_.front());
    queue_.pop_front();
    return finished;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<FinishedTest> queue_;
};

}  // namespace runner
