#include "runner/test_thread.hpp"

#include <cxxabi.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "runner/abort.hpp"
#include "runner/capture.hpp"
#include "runner/decimal.hpp"
#include "runner/environment.hpp"
#include "runner/exception_text.hpp"
#include "runner/os_error.hpp"
#include "runner/test_outcome.hpp"
#include "runner/thread_name.hpp"

namespace runner {
namespace {

constexpr std::size_t kDefaultStackSize = 2 * 1024 * 1024;
// What a test thread's start routine returns when it ran to its end.
void* const kEndedNormally = reinterpret_cast<void*>(1);

std::string entry_location(const TestEntry& entry) {
  return std::string(entry.source_path) + ":" + std::to_string(entry.start_line) + ":" +
         std::to_string(entry.start_col);
}

// Calls the body and contains its abort. Exceptions other than the runner's
// own abort did not write a failure text yet, so it is written here.
BodyOutcome call_body(const TestEntry& entry) {
  try {
    entry.body();
    return {};
  } catch (AbortException& abort) {
    return {true, std::move(abort).message(), {}};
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

void* test_thread_main(void* raw_job) {
  std::unique_ptr<TestJob> job(static_cast<TestJob*>(raw_job));
  set_current_thread_name(job->entry.name);
  try {
    run_test_here(*job);
  } catch (const abi::__forced_unwind&) {
    // The thread is being cancelled or exited from the body: report before
    // it goes, or the coordinator would wait for ever.
    job->channel->send(FinishedTest{job->sequence, job->entry, TestResult::failed(), {}, {}});
    set_current_capture(nullptr);
    throw;
  }
  return kEndedNormally;
}

}  // namespace

void run_test_here(const TestJob& job) {
  auto capture = std::make_shared<CaptureBuffer>();
  if (job.capture) set_current_capture(capture);

  std::optional<std::chrono::steady_clock::time_point> start;
  if (job.timing) start = std::chrono::steady_clock::now();
  const BodyOutcome outcome = call_body(job.entry);
  std::optional<Duration> elapsed;
  if (start) elapsed = std::chrono::steady_clock::now() - *start;
  set_current_capture(nullptr);

  FinishedTest finished{job.sequence, job.entry,
                        judge_outcome(job.entry, outcome, job.timing, elapsed), elapsed,
                        capture->take()};
  job.channel->send(std::move(finished));
}

std::size_t worker_stack_size() {
  static const std::size_t size = [] {
    const auto text = env_text("QOR_MIN_STACK");
    const auto parsed = text ? parse_decimal(*text) : DecimalNumber{};
    if (!parsed.value || *parsed.value > SIZE_MAX) return kDefaultStackSize;
    // The system refuses stacks below its minimum; round up to it.
    return std::max<std::size_t>(static_cast<std::size_t>(*parsed.value), PTHREAD_STACK_MIN);
  }();
  return size;
}

StartedTest start_test_thread(TestJob job) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, worker_stack_size());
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
