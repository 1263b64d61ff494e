#include "runner/exec/body_thread.hpp"
#include "runner/exec/failure_text.hpp"

#include <cxxabi.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runner/base/exception_text.hpp"
#include "runner/base/os_error.hpp"
#include "runner/exec/body_outcome.hpp"
#include "runner/exec/print_capture.hpp"
#include "runner/exec/running_test.hpp"
#include "runner/exec/standard_streams.hpp"
#include "runner/exec/thread_name.hpp"
#include "runner/fail.hpp"
#include "runner/skip.hpp"

namespace runner {
namespace {

constexpr std::size_t kDefaultStackSize = 2 * 1024 * 1024;
// Below this, writing a failure text or a stack trace can overflow the stack.
constexpr std::size_t kSmallestStackSize = 64 * 1024;
constexpr const char* kThreadEndedInBody = "the test's thread ended before its body returned";
// What a test thread's start routine returns when it ran to its end.
void* const kEndedNormally = reinterpret_cast<void*>(1);

std::string entry_location(const TestEntry& entry) {
  return std::string(entry.source_path) + ":" + std::to_string(entry.start_line) + ":" +
         std::to_string(entry.start_col);
}

// Calls the body and contains its abort or skip. Exceptions other than the
// runner's own did not write a failure text yet, so it is written here. A
// thread's end unwinds with an exception that has no object, to which the
// handler's reference is bound: not a null dereference.
__attribute__((no_sanitize("null"))) BodyOutcome call_body(const TestEntry& entry) {
  try {
    entry.body();
    return {};
  } catch (FailureException& failure) {
    return {true, std::move(failure).message(), {}};
  } catch (SkipException& skip) {
    return {false, std::nullopt, {}, std::move(skip).reason()};
  } catch (const abi::__forced_unwind&) {
    throw;  // thread cancellation: must go on unwinding
  } catch (const std::exception& error) {
    write_failure_text(error.what(), entry_location(entry));
    return {true, std::string(error.what()), current_exception_type_name()};
  } catch (...) {
    const std::string type = current_exception_type_name();
    write_failure_text("test body threw a non-standard exception of type `" + type + "`",
                       entry_location(entry));
    return {true, std::nullopt, type};
  }
}

// Runs the job's body on the calling thread with its output captured and
// sends its FinishedTest. Catches a thread's end, like call_body.
__attribute__((no_sanitize("null"))) void run_test_here(const TestJob& job) {
  auto capture = job.capture ? job.capture : std::make_shared<CaptureBuffer>();
  auto state = std::make_shared<TestState>(job.entry.name);
  if (job.capture) set_current_capture(capture);
  set_current_test_state(state);
  reset_standard_streams();

  const auto start = TestState::Clock::now();
  BodyOutcome outcome;
  try {
    // The result closes only once the body has ended.
    BodyOutcome body = call_body(job.entry);
    outcome = with_recorded_failures(std::move(body), state->close_result());
  } catch (const abi::__forced_unwind&) {
    // The body ended its own thread (pthread_exit) or was cancelled: report,
    // with what it printed, before the thread goes, or the coordinator would
    // wait for ever.
    state->close_result();
    set_current_capture(nullptr);
    set_current_test_state(nullptr);
    job.channel->send(FinishedTest{job.sequence,
                                   job.entry,
                                   TestResult::failed_with_message(kThreadEndedInBody),
                                   {},
                                   capture->take()});
    throw;
  }
  std::optional<Duration> elapsed;
  if (job.measure_time) {
    const auto end = TestState::Clock::now();
    elapsed = end - start - state->paused_time(end);
  }
  set_current_capture(nullptr);
  set_current_test_state(nullptr);

  FinishedTest finished{job.sequence, job.entry,
                        judge_outcome(job.entry, outcome, job.timing, elapsed), elapsed,
                        capture->take()};
  job.channel->send(std::move(finished));
}

void* test_thread_main(void* raw_job) {
  std::unique_ptr<TestJob> job(static_cast<TestJob*>(raw_job));
  set_current_thread_name(job->entry.name);
  run_test_here(*job);
  return kEndedNormally;
}

// The size asked for, raised to one that can hold a failure text and a stack
// trace; 2 MiB when none was asked for.
std::size_t stack_size(std::optional<std::size_t> asked) {
  if (!asked) return kDefaultStackSize;
  return std::max({*asked, kSmallestStackSize, static_cast<std::size_t>(PTHREAD_STACK_MIN)});
}

}  // namespace

StartedTest start_test_thread(TestJob job) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, stack_size(job.min_stack));
  auto owned = std::make_unique<TestJob>(std::move(job));
  StartedTest started;
  if (rc == 0) rc = pthread_create(&started.thread, &attributes, test_thread_main, owned.get());
  pthread_attr_destroy(&attributes);

  if (rc == 0) {
    owned.release();  // the thread owns it now
    started.joinable = true;
    return started;
  }
  if (rc == EAGAIN) {
    run_test_here(*owned);
    return started;
  }
  fatal_stop("failed to spawn thread to run test: " + describe_os_error(rc));
}

bool join_test_thread(const StartedTest& started) {
  if (!started.joinable) return true;
  void* end = nullptr;
  pthread_join(started.thread, &end);
  return end == kEndedNormally;
}

}  // namespace runner
