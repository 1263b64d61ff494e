// The parts of `spawn` (capture.hpp) that need the runner's internals.

#include <cxxabi.h>

#include "runner/base/exception_text.hpp"
#include "runner/capture.hpp"
#include "runner/exec/failure_text.hpp"
#include "runner/exec/late_failure.hpp"
#include "runner/exec/print_capture.hpp"
#include "runner/exec/running_test.hpp"
#include "runner/fail.hpp"
#include "runner/skip.hpp"

namespace runner {

namespace detail {

// The output capture (while inheritance is on) and the test the thread works
// for.
struct SpawnTies {
  std::shared_ptr<CaptureBuffer> capture;
  std::shared_ptr<TestState> test;
};

std::shared_ptr<SpawnTies> current_spawn_ties() {
  return std::make_shared<SpawnTies>(
      SpawnTies{capture_inheritance() ? current_capture() : nullptr, current_test_state()});
}

void enter_spawned_thread(std::shared_ptr<SpawnTies> ties) {
  set_current_capture(std::move(ties->capture));
  set_current_test_state(std::move(ties->test));
  keep_failure_texts();
}

}  // namespace detail

namespace {

// Records the failure against the test while its result is open; later, when
// the test may already show as passed, it is reported as a late failure.
void note_failure(TestState& test, BodyOutcome failure) {
  if (!test.note_spawned_failure(std::move(failure))) report_late_failure(test);
}

}  // namespace

// A thread's end unwinds with an exception that has no object, to which the
// handler's reference is bound: not a null dereference.
__attribute__((no_sanitize("null"))) void detail::contain_spawned_failure() {
  const auto test = current_test_state();
  if (!test) throw;
  try {
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;  // the thread's own end: must go on unwinding
  } catch (const FailureException& failure) {
    note_failure(*test, {true, failure.message(), {}});
  } catch (const SkipException& skip) {
    const std::string message =
        "runner::skip must be called on the test's own thread, not on a thread it spawned "
        "(reason: " +
        skip.reason() + ")";
    write_failure_text(message, format_location(skip.location()));
    note_failure(*test, {true, message, {}});
  } catch (const std::exception& error) {
    write_failure_text(error.what(), "<unknown>");
    note_failure(*test, {true, std::string(error.what()), current_exception_type_name()});
  } catch (...) {
    const std::string type = current_exception_type_name();
    write_failure_text("spawned thread threw a non-standard exception of type `" + type + "`",
                       "<unknown>");
    note_failure(*test, {true, std::nullopt, type});
  }
}

}  // namespace runner
