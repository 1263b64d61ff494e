// Running one test: on a thread of its own, or on the calling thread.
#pragma once

#include <pthread.h>

#include <memory>
#include <optional>

#include "runner/base/options.hpp"
#include "runner/exec/print_capture.hpp"
#include "runner/exec/result_channel.hpp"

namespace runner {

struct TestJob {
  std::size_t sequence = 0;
  TestEntry entry;
  // Where the body's output goes while captured: the coordinator keeps it
  // too, to report what a test wrote before a stop.
  std::shared_ptr<CaptureBuffer> capture;  // null: not captured
  std::optional<TimingOptions> timing;
  bool measure_time = false;               // the result carries the body's time
  std::optional<std::size_t> min_stack;    // RunOptions::min_stack
  std::shared_ptr<ResultChannel> channel;  // shared: an abandoned test may outlive the run
};

// A started test thread; `joinable` is false when the test ran on the
// calling thread instead.
struct StartedTest {
  bool joinable = false;
  pthread_t thread{};
};

// Starts the job on a new thread named after the test, with a stack of the
// job's min_stack bytes (at least 64 KiB; 2 MiB when none is given). When the
// system refuses for lack of threads the test runs to its end on the calling
// thread; any other refusal stops the program.
StartedTest start_test_thread(TestJob job);

// Waits for the thread to end; true when it ended normally.
bool join_test_thread(const StartedTest& started);

}  // namespace runner
