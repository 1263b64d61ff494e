// Time a test spends waiting for something it shares with other tests (a
// lock, a slot) says nothing about the test itself.
#pragma once

#include <memory>

namespace runner {
namespace detail {

// The test whose clock a NotTimed holds paused; only the runner sees inside.
struct PausedTest;

}  // namespace detail

// Pauses the calling test's clock for its lifetime, so that its time, as
// reported and as checked against time limits, leaves the wait out. The
// 60-second notice of a long-running test still counts from the start.
// Outside a test it does nothing.
class NotTimed {
 public:
  NotTimed();
  ~NotTimed();
  NotTimed(const NotTimed&) = delete;
  NotTimed& operator=(const NotTimed&) = delete;

 private:
  std::unique_ptr<detail::PausedTest> paused_;  // null outside a test
};

}  // namespace runner
