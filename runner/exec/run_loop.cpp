#include "runner/exec/run_loop.hpp"

#include <deque>
#include <map>
#include <memory>

#include "runner/exec/test_outcome.hpp"
#include "runner/exec/test_thread.hpp"
#include "runner/report/console_text.hpp"
#include "runner/stop_handlers.hpp"

namespace runner {
namespace {

// Counts a reported result into the tally.
void count_result(RunTally& tally, FinishedTest finished) {
  TestOutput item{finished.entry, std::move(finished.output)};
  const auto add = [&item](std::size_t& count, std::vector<TestOutput>& list) {
    ++count;
    list.push_back(std::move(item));
  };
  switch (finished.result.kind) {
    case TestResult::Kind::Passed:
      add(tally.passed, tally.successes);
      break;
    case TestResult::Kind::Failed:
      add(tally.failed, tally.failures);
      break;
    case TestResult::Kind::FailedWithMessage:
      item.output += "note: " + finished.result.message;
      add(tally.failed, tally.failures);
      break;
    case TestResult::Kind::Ignored:
      add(tally.ignored, tally.ignored_tests);
      break;
    case TestResult::Kind::Measured:
      ++tally.measured;
      break;
    case TestResult::Kind::TimeLimitExceeded:
      add(tally.failed, tally.over_time);
      break;
  }
}

using Clock = std::chrono::steady_clock;

class Executor {
 public:
  Executor(const std::vector<TestEntry>& tests, RunContext& context)
      : tests_(tests), context_(context) {}

  void run_serial() {
    for (std::size_t i = 0; i < tests_.size(); ++i) {
      start(i);
      if (!report(channel_->receive())) return;
    }
  }

  void run_parallel() {
    std::size_t next = 0;
    while (next < tests_.size() || !running_.empty()) {
      while (next < tests_.size() && running_.size() < context_.workers) {
        warnings_.push_back({Clock::now() + kSlowTestWarning, next});
        start(next++);
      }
      if (!report(wait_for_result())) return;
    }
  }

 private:
  struct Warning {
    Clock::time_point due;
    std::size_t sequence;
  };

  TestJob job_for(std::size_t sequence) const {
    return TestJob{sequence,
                   tests_[sequence],
                   !context_.options.no_capture,
                   context_.options.timing,
                   context_.options.min_stack,
                   channel_};
  }

  void start(std::size_t sequence) {
    const TestEntry& entry = tests_[sequence];
    context_.writer.test_started(entry);
    running_.emplace(sequence, StartedTest{});
    if (!context_.options.run_tests || entry.ignore) {
      channel_->send(FinishedTest{sequence, entry, TestResult::ignored(), {}, {}});
      return;
    }
    running_[sequence] = start_test_thread(job_for(sequence));
  }

  // Sleeps until a result arrives, waking for every slow-test warning due
  // before that.
  FinishedTest wait_for_result() {
    while (!warnings_.empty()) {
      auto finished = channel_->receive_until(warnings_.front().due);
      const auto now = Clock::now();
      while (!warnings_.empty() && warnings_.front().due <= now) {
        const std::size_t sequence = warnings_.front().sequence;
        warnings_.pop_front();
        if (running_.count(sequence) != 0 && !finished_early(sequence, finished)) {
          context_.writer.test_slow(tests_[sequence]);
        }
      }
      if (finished) return std::move(*finished);
    }
    return channel_->receive();
  }

  static bool finished_early(std::size_t sequence, const std::optional<FinishedTest>& finished) {
    return finished && finished->sequence == sequence;
  }

  // Joins, reports and counts; false when the run must stop (fail_fast).
  bool report(FinishedTest finished) {
    const auto thread = running_.find(finished.sequence);
    const bool ended_normally = join_test_thread(thread->second);
    running_.erase(thread);
    finished.result = apply_join_rule(std::move(finished.result), ended_normally);

    if (context_.log != nullptr) {
      context_.log->write(result_log_line(finished.entry, finished.result, finished.exec_time));
    }
    context_.writer.test_finished(finished, context_.tally);
    const bool failed = finished.result.is_failure();
    count_result(context_.tally, std::move(finished));
    if (failed && context_.options.fail_fast) {
      abandon_running();
      return false;
    }
    return true;
  }

  // The abandoned tests' scope guards never run: the stop handlers release
  // what they hold outside the process.
  void abandon_running() {
    for (auto& [sequence, started] : running_) {
      if (started.joinable) pthread_detach(started.thread);
    }
    running_.clear();
    run_stop_handlers();
  }

  const std::vector<TestEntry>& tests_;
  RunContext& context_;
  std::shared_ptr<ResultChannel> channel_ = std::make_shared<ResultChannel>();
  std::map<std::size_t, StartedTest> running_;  // started and not yet reported
  std::deque<Warning> warnings_;                // in order of due time
};

}  // namespace

void execute_tests(const std::vector<TestEntry>& tests, RunContext& context) {
  Executor executor(tests, context);
  if (context.workers <= 1) {
    executor.run_serial();
  } else {
    executor.run_parallel();
  }
}

}  // namespace runner
