// A sample program built on the runner, with a registry of its own that
// shows each way a test can be declared and end. The end-to-end tests run it;
// it is also the example of how to declare tests.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "runner/capture.hpp"
#include "runner/fail.hpp"
#include "runner/registry.hpp"
#include "runner/run_registry.hpp"
#include "runner/stop_handlers.hpp"
#include "runner/test.hpp"
#include "selftest/helpers/late_helper.hpp"
#include "tests/support/scenario/env_lock.hpp"

namespace {

using runner::ExpectedFailure;
using runner::TestOptions;

constexpr TestOptions kAnyFailure{.expected_failure = {ExpectedFailure::Kind::AnyFailure}};
constexpr TestOptions kBoom{.expected_failure = {ExpectedFailure::Kind::FailureContaining, "boom"}};
constexpr TestOptions kBang{.expected_failure = {ExpectedFailure::Kind::FailureContaining, "bang"}};
constexpr TestOptions kRunAlone{.ignore = true, .ignore_message = "ends the process; run it alone"};

void aborts_with_boom() {
  runner::fail("boom: the expected abort");
}

// Two tests that share the scenarios' lock: in a parallel run one waits for
// the other, which must not count as its time.
void holds_env_lock() {
  const auto hold = support::EnvLock::acquire();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}
QOR_TEST(env_lock_a_holds) {
  holds_env_lock();
}
QOR_TEST(env_lock_b_holds) {
  holds_env_lock();
}

QOR_TEST(exits_own_thread_after_writing) {
  std::cout << "written before the thread ended\n";
  pthread_exit(nullptr);
}

QOR_TEST(expect_abort_any_aborts, kAnyFailure) {
  aborts_with_boom();
}
QOR_TEST(expect_abort_any_returns, kAnyFailure) {}
QOR_TEST(expect_abort_text_aborts_with_it, kBoom) {
  aborts_with_boom();
}
QOR_TEST(expect_abort_text_aborts_without_it, kBang) {
  aborts_with_boom();
}
QOR_TEST(expect_abort_text_non_standard, kBoom) {
  throw 42;
}

// Writes, says so in the file SAMPLE_WAITING_MARK names, then waits for a
// stop signal to end the run.
QOR_TEST(holds_until_stopped, .ignore = true, .ignore_message = "waits for a stop signal") {
  std::cout << "written before the stop\n" << std::flush;
  if (const char* path = std::getenv("SAMPLE_WAITING_MARK")) {
    ::close(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

QOR_TEST(ignored_plain, .ignore = true) {}
QOR_TEST(ignored_with_message, .ignore = true, .ignore_message = "needs a network") {}

// Four tests that reproduce the console report's reference layout: three
// pass, the last (in name order) fails.
QOR_TEST(layout_a_passes) {}
QOR_TEST(layout_b_passes) {}
QOR_TEST(layout_c_passes) {}
QOR_TEST(layout_d_fails) {
  runner::fail("the check failed\nand said so on two lines");
}

QOR_TEST(prints_from_thread) {
  std::thread helper = runner::spawn([] { std::cout << "from a thread the body started\n"; });
  helper.join();
  runner::fail("show the output");
}

// Bytes that the machine-readable reports must carry without breaking: JSON
// escapes, XML markup and forbidden characters, line breaks, invalid UTF-8.
QOR_TEST(prints_hostile_bytes_then_fails) {
  std::cout << "quote \" backslash \\ tab \t cr \r crlf \r\n"
            << "controls \x01 \x0b \x1b[0m del \x7f\n"
            << "markup ]]> <?xml x?> <![CDATA[\n"
            << "invalid \xff \xc3 end \xc3\xa9\n";
  runner::fail("failed after printing hostile bytes");
}

QOR_TEST(prints_interleaved) {
  std::cout << "out 1\n";
  std::cerr << "err 2\n";
  std::cout << "out 3" << std::endl;
  std::clog << "log 4\n";
}

QOR_TEST(prints_interleaved_then_fails) {
  prints_interleaved();
  runner::fail("failed after printing");
}

QOR_TEST(sleeps_past_unit_limit) {
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

// A check that fails on a thread the body started, after its test was
// reported: the first test returns while its helper waits; the second, run
// after the first was reported (one test at a time), lets the helper go and
// waits for its end. Neither the helper nor its release is ever destroyed:
// when the second test is not selected, the helper still waits as the
// program ends.
//
// The helper and its release are shared with the expectations program. The
// end-to-end tests compare the line of each test in the listing with this
// source, so these lines keep every test below on the line it stood on, as
// when the two were defined here.
using selftest::late_helper;
using selftest::release_late_helper;

QOR_TEST(spawned_late_a_returns_first) {
  late_helper() = runner::spawn([released = release_late_helper().get_future()] {
    released.wait();
    runner::check(1 + 1 == 3, "checked on a helper after its test was reported");
  });
}
QOR_TEST(spawned_late_b_releases_helper) {
  if (!late_helper().joinable()) return;
  release_late_helper().set_value();
  late_helper().join();
}

// A check that fails on a thread the body started.
QOR_TEST(spawned_thread_fails_check) {
  std::thread helper = runner::spawn([] { runner::check(1 + 1 == 3, "checked on a helper"); });
  helper.join();
}

// State left on the shared standard streams for the tests after them.
QOR_TEST(stream_a_breaks_cout) {
  const char* nothing = nullptr;
  std::cout << nothing;  // sets badbit
}
QOR_TEST(stream_b_writes_text) {
  std::cout << "written after a broken stream\n";
}
QOR_TEST(stream_c_sets_hex) {
  std::cout << std::hex << std::setw(12) << std::setfill('*');
}
QOR_TEST(stream_d_writes_number) {
  std::cout << 255 << '\n';
}

// An abort that cannot be contained to its test ends the process.
QOR_TEST(terminates_after_printing, kRunAlone) {
  std::cout << "printed before the end\n";
  std::terminate();
}

QOR_TEST(throws_an_int) {
  throw 42;
}
QOR_TEST(throws_runtime_error) {
  throw std::runtime_error("a standard exception");
}

// In ascending byte order of name.
constexpr std::array registry{
    env_lock_a_holds_entry,
    env_lock_b_holds_entry,
    exits_own_thread_after_writing_entry,
    expect_abort_any_aborts_entry,
    expect_abort_any_returns_entry,
    expect_abort_text_aborts_with_it_entry,
    expect_abort_text_aborts_without_it_entry,
    expect_abort_text_non_standard_entry,
    holds_until_stopped_entry,
    ignored_plain_entry,
    ignored_with_message_entry,
    layout_a_passes_entry,
    layout_b_passes_entry,
    layout_c_passes_entry,
    layout_d_fails_entry,
    prints_from_thread_entry,
    prints_hostile_bytes_then_fails_entry,
    prints_interleaved_entry,
    prints_interleaved_then_fails_entry,
    sleeps_past_unit_limit_entry,
    spawned_late_a_returns_first_entry,
    spawned_late_b_releases_helper_entry,
    spawned_thread_fails_check_entry,
    stream_a_breaks_cout_entry,
    stream_b_writes_text_entry,
    stream_c_sets_hex_entry,
    stream_d_writes_number_entry,
    terminates_after_printing_entry,
    throws_an_int_entry,
    throws_runtime_error_entry,
};

// Creates the file SAMPLE_STOP_MARK names, if any: shows that the runner
// called the stop handlers.
void mark_stop() noexcept {
  if (const char* path = std::getenv("SAMPLE_STOP_MARK")) {
    ::close(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
}

}  // namespace

int main() {
  runner::add_stop_handler(mark_stop);
  runner::run_registry(registry);
}
