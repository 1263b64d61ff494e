// When a run reports a test as slow, through execute_tests with a short
// interval. The slow test's body waits until it is released: by the writer,
// once it has heard the notice, or by its own patience running out, which
// stands for a test that outlasts the interval where no notice may come.
#include "runner/exec/run_loop.hpp"

#include <gtest/gtest.h>
#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using runner::Duration;
using runner::TestEntry;

class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

  // Returns once the gate is open, or after `patience`.
  void wait(Duration patience) {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, patience, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// The gate of the slow body and its patience, set by each case before its
// run. A body keeps its gate: one abandoned by a stopped run may still wait
// on it while the next case runs.
std::mutex slow_body_mutex;
std::shared_ptr<Gate> slow_body_gate;
Duration slow_body_patience;
std::condition_variable slow_body_ended;
int slow_bodies_ended = 0;

void slow_body() {
  std::shared_ptr<Gate> gate;
  Duration patience;
  {
    std::lock_guard lock(slow_body_mutex);
    gate = slow_body_gate;
    patience = slow_body_patience;
  }
  gate->wait(patience);
  {
    std::lock_guard lock(slow_body_mutex);
    ++slow_bodies_ended;
  }
  slow_body_ended.notify_all();
}

// Waits until `count` slow bodies have ended: an abandoned one must not
// outlive the globals it reads.
void wait_for_slow_bodies(int count) {
  std::unique_lock lock(slow_body_mutex);
  slow_body_ended.wait(lock, [&] { return slow_bodies_ended >= count; });
}

void quick_body() {}

const TestEntry kSlow{.name = "slow", .body = slow_body};
const TestEntry kQuick{.name = "quick", .body = quick_body};

// Records the events of the run, and opens the slow body's gate when it
// hears the notice.
class RecordingWriter final : public runner::ReportWriter {
 public:
  explicit RecordingWriter(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}

  void test_started(const TestEntry& entry) override {
    events.push_back("started " + std::string(entry.name));
    if (on_started) on_started();
  }
  void test_slow(const TestEntry& entry, Duration interval) override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
    events.push_back("slow " + std::string(entry.name) + " after " + std::to_string(ms) + " ms");
    gate_->open();
  }
  void test_finished(const runner::FinishedTest& finished, const runner::RunTally&) override {
    events.push_back(std::string(finished.result.is_failure() ? "failed " : "passed ") +
                     std::string(finished.entry.name));
  }

  std::vector<std::string> events;
  std::function<void()> on_started;

 private:
  std::shared_ptr<Gate> gate_;
};

TEST(ExecuteTests, ReportsASlowTestOnlyInAParallelRunThatGoesOn) {
  const struct {
    const char* what;
    std::size_t workers;
    std::vector<TestEntry> tests;
    Duration interval;
    // How long the slow body waits for its gate. Where a notice must come, far
    // longer than the interval: a notice that never comes fails the case
    // instead of holding it.
    Duration patience;
    bool stop_at_first_start;
    std::vector<std::string> events;
  } cases[] = {
      {"a serial run gives no notice, however long a test runs",
       1,
       {kSlow},
       50ms,
       250ms,
       false,
       {"started slow", "passed slow"}},
      {"a parallel run notices a slow test once",
       2,
       {kSlow},
       50ms,
       10s,
       false,
       {"started slow", "slow slow after 50 ms", "passed slow"}},
      // The interval leaves the quick test ample time to end, and its notice
      // comes due while the slow one still runs.
      {"a test that ends before its notice is due gets none",
       2,
       {kQuick, kSlow},
       1s,
       10s,
       false,
       {"started quick", "started slow", "passed quick", "slow slow after 1000 ms", "passed slow"}},
      {"a stopped run gives no notice",
       2,
       {kSlow},
       50ms,
       10s,
       true,
       {"started slow", "failed slow"}},
  };
  int slow_bodies_started = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto gate = std::make_shared<Gate>();
    {
      std::lock_guard lock(slow_body_mutex);
      slow_body_gate = gate;
      slow_body_patience = c.patience;
    }
    const runner::RunOptions options{.no_capture = true};
    RecordingWriter writer(gate);
    runner::RunTally tally;
    runner::RunContext context{.options = options,
                               .writer = writer,
                               .tally = tally,
                               .workers = c.workers,
                               .slow_test_interval = c.interval};
    if (c.stop_at_first_start) {
      writer.on_started = [channel = context.channel] { channel->request_stop(SIGTERM); };
    }
    runner::execute_tests(c.tests, context);
    // A stopped run abandons the slow test: let its thread end.
    gate->open();
    EXPECT_EQ(writer.events, c.events);
    slow_bodies_started +=
        static_cast<int>(std::count(writer.events.begin(), writer.events.end(), "started slow"));
  }
  wait_for_slow_bodies(slow_bodies_started);
}

}  // namespace
