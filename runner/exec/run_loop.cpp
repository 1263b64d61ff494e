/*
 * Runs the tests and passes each result to the writer and the tally. start launches a test, whose
 * FinishedTest comes back through the result channel; report then joins its thread and records it.
 * The serial loop has one test in flight, the parallel one up to the worker count, with warnings
 * for slow tests. Only the thread calling execute_tests touches the Executor's own maps and
 * queues. A stop signal ends the starting of tests, and finish_stopped records those still running
 * as failed.
 */
#include "runner/exec/run_loop.hpp"

#include <string.h>

#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "runner/exec/body_outcome.hpp"
#include "runner/exec/body_thread.hpp"
#include "runner/exec/stop_handlers.hpp"

namespace runner {
namespace {

// Counts a reported result into the tally, which keeps it.
void count_result(RunTally& tally, FinishedTest finished) {
  switch (finished.result.kind) {
    case TestResult::Kind::Passed:
      ++tally.passed;
      break;
    case TestResult::Kind::Failed:
    case TestResult::Kind::FailedWithMessage:
    case TestResult::Kind::TimeLimitExceeded:
      ++tally.failed;
      break;
    case TestResult::Kind::Ignored:
      ++tally.ignored;
      break;
    case TestResult::Kind::Measured:
      ++tally.measured;
      break;
  }
  tally.finished.push_back(std::move(finished));
}

using Clock = std::chrono::steady_clock;

class Executor {
 public:
  Executor(const std::vector<TestEntry>& tests, RunContext& context)
      : tests_(tests), context_(context) {}

  void run_serial() {
    for (std::size_t i = 0; i < tests_.size() && !stopping(); ++i) {
      start(i);
      // If the test ran on this thread for lack of another, its result is already queued here.
      auto finished = channel_->receive();
      if (!finished) break;
      // After a fail_fast stop the running tests are already detached, so finish_stopped is
      // skipped.
      if (!report(std::move(*finished))) return;
    }
    finish_stopped();
  }

  void run_parallel() {
    std::size_t next = 0;
    while (next < tests_.size() || !running_.empty()) {
      while (!stopping() && next < tests_.size() && running_.size() < context_.workers) {
        // Every warning gets the same interval added to a later clock reading, which keeps the
        // queue sorted by due time.
        warnings_.push_back({Clock::now() + context_.slow_test_interval, next});
        start(next++);
      }
      // Reached with nothing running only when a stop kept the remaining tests from starting.
      if (running_.empty()) break;
      auto finished = wait_for_result();
      if (!finished) break;
      if (!report(std::move(*finished))) return;
    }
    finish_stopped();
  }

 private:
  struct Warning {
    Clock::time_point due;
    std::size_t sequence;
  };

  // A test started and not yet reported.
  struct Running {
    StartedTest thread;
    std::shared_ptr<CaptureBuffer> capture;  // null when not captured
    Clock::time_point start;
  };

  bool stopping() const { return channel_->stop_signal() != 0; }

  // The entry in running_ must exist already, since at() throws for a missing sequence.
  TestJob job_for(std::size_t sequence) const {
    const RunOptions& options = context_.options;
    return TestJob{sequence,
                   tests_[sequence],
                   running_.at(sequence).capture,
                   options.timing,
                   options.timing || options.junit_file,
                   options.min_stack,
                   channel_};
  }

  void start(std::size_t sequence) {
    const TestEntry& entry = tests_[sequence];
    context_.writer.test_started(entry);
    Running& running = running_[sequence];
    running.start = Clock::now();
    if (!context_.options.run_tests || entry.ignore) {
      // An ignored test takes the same way through the channel as one that ran; its thread is not
      // joinable, so report has nothing to wait for.
      channel_->send(FinishedTest{sequence, entry, TestResult::ignored(), {}, {}});
      return;
    }
    if (!context_.options.no_capture) running.capture = std::make_shared<CaptureBuffer>();
    running.thread = start_test_thread(job_for(sequence));
  }

  // Sleeps until a result arrives, waking for every slow-test warning due
  // before that; none when the run is stopped.
  std::optional<FinishedTest> wait_for_result() {
    while (!warnings_.empty()) {
      // Comes back empty both when the deadline passes and when the run is stopped; the check
      // after the inner loop tells them apart.
      auto finished = channel_->receive_until(warnings_.front().due);
      const auto now = Clock::now();
      while (!warnings_.empty() && warnings_.front().due <= now) {
        const std::size_t sequence = warnings_.front().sequence;
        warnings_.pop_front();
        // Warnings of tests already reported are dropped here, not when the test ends. The result
        // just received is still in running_, hence the second check: if test 3's result arrives
        // as its warning falls due, no warning is written.
        if (running_.count(sequence) != 0 && !finished_early(sequence, finished)) {
          context_.writer.test_slow(tests_[sequence], context_.slow_test_interval);
        }
      }
      if (finished || stopping()) return finished;
    }
    // No warning is left to wake for, so the wait needs no deadline.
    return channel_->receive();
  }

  static bool finished_early(std::size_t sequence, const std::optional<FinishedTest>& finished) {
    return finished && finished->sequence == sequence;
  }

  // Joins, reports and counts; false when the run must stop (fail_fast).
  bool report(FinishedTest finished) {
    const auto running = running_.find(finished.sequence);
    // The result is sent before the thread ends, so this waits for the rest of the thread,
    // including its thread_local destructors.
    const bool ended_normally = join_test_thread(running->second.thread);
    running_.erase(running);
    finished.result = apply_join_rule(std::move(finished.result), ended_normally);

    const bool failed = finished.result.is_failure();
    record(std::move(finished));
    if (failed && context_.options.fail_fast) {
      detach_running();
      run_stop_handlers();
      return false;
    }
    return true;
  }

  // Hands a result to the writer, then counts it.
  void record(FinishedTest finished) {
    // The writer sees the tally without this result: for the third pass, tally.passed is still 2.
    context_.writer.test_finished(finished, context_.tally);
    count_result(context_.tally, std::move(finished));
  }

  // After a stop, the tests still running fail with what they wrote so far;
  // they are abandoned, and the caller's stop handlers release what they
  // hold outside the process.
  void finish_stopped() {
    // Zero means the run was not stopped, and every test started has been reported.
    const int signal = channel_->stop_signal();
    if (signal == 0) return;
    const auto now = Clock::now();
    const bool timed = context_.options.timing || context_.options.junit_file;
    for (auto& [sequence, running] : detach_running()) {
      std::string output = running.capture ? running.capture->take() : std::string();
      // Puts the stop line on a line of its own after unfinished output.
      if (!output.empty() && output.back() != '\n') output += '\n';
      output += stopped_test_line(signal);
      std::optional<Duration> exec_time;
      // Counted from before the thread was started, without taking off paused time, as the body's
      // own measurement does.
      if (timed) exec_time = now - running.start;
      record(FinishedTest{sequence, tests_[sequence], TestResult::failed(), exec_time,
                          std::move(output)});
    }
  }

  // The abandoned tests' scope guards never run: the stop handlers release
  // what they hold outside the process.
  std::map<std::size_t, Running> detach_running() {
    for (auto& [sequence, running] : running_) {
      // A test that had no thread of its own leaves no valid handle to detach.
      if (running.thread.joinable) pthread_detach(running.thread.thread);
    }
    return std::exchange(running_, {});
  }

  const std::vector<TestEntry>& tests_;
  RunContext& context_;
  std::shared_ptr<ResultChannel> channel_ = context_.channel;
  std::map<std::size_t, Running> running_;  // by sequence
  std::deque<Warning> warnings_;            // in order of due time
};

}  // namespace

std::string stopped_test_line(int signal) {
  std::string line = "the run was stopped by signal " + std::to_string(signal);
  // The name is null for a number the C library does not know, and is then left out. Signal 2
  // gives "the run was stopped by signal 2 (SIGINT) while this test was running".
  if (const char* name = ::sigabbrev_np(signal)) line.append(" (SIG").append(name).append(")");
  return line + " while this test was running\n";
}

void execute_tests(const std::vector<TestEntry>& tests, RunContext& context) {
  Executor executor(tests, context);
  // Zero workers also run serially; the parallel loop would start nothing with them. Serial runs
  // give no slow-test warnings.
  if (context.workers <= 1) {
    executor.run_serial();
  } else {
    executor.run_parallel();
  }
}

}  // namespace runner
