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
#include "runner/source_location.hpp"

#include "runner/abort.hpp"
#include "runner/capture.hpp"
#include "runner/registry.hpp"
#include "runner/run_registry.hpp"
#include "runner/stop_handlers.hpp"
#include "tests/support/env_lock.hpp"

namespace {

using runner::ExpectedFailure;
using runner::TestEntry;

// Four tests that reproduce the console report's reference layout: three
// pass, the last (in name order) fails.
void layout_a_passes() {}
void layout_b_passes() {}
void layout_c_passes() {}
void layout_d_fails() {
  runner::fail("the check failed\nand said so on two lines");
}

void aborts_with_boom() {
  runner::fail("boom: the expected abort");
}
void returns_normally() {}
void throws_an_int() {
  throw 42;
}
void throws_runtime_error() {
  throw std::runtime_error("a standard exception");
}

void prints_interleaved() {
  std::cout << "out 1\n";
  std::cerr << "err 2\n";
  std::cout << "out 3" << std::endl;
  std::clog << "log 4\n";
}

void prints_interleaved_then_fails() {
  prints_interleaved();
  runner::fail("failed after printing");
}

void prints_from_thread() {
  std::thread helper = runner::spawn([] { std::cout << "from a thread the body started\n"; });
  helper.join();
  runner::fail("show the output");
}

// Bytes that the machine-readable reports must carry without breaking: JSON
// escapes, XML markup and forbidden characters, line breaks, invalid UTF-8.
void prints_hostile_bytes_then_fails() {
  std::cout << "quote \" backslash \\ tab \t cr \r crlf \r\n"
            << "controls \x01 \x0b \x1b[0m del \x7f\n"
            << "markup ]]> <?xml x?> <![CDATA[\n"
            << "invalid \xff \xc3 end \xc3\xa9\n";
  runner::fail("failed after printing hostile bytes");
}

// An abort that cannot be contained to its test ends the process.
void terminates_after_printing() {
  std::cout << "printed before the end\n";
  std::terminate();
}

// A check that fails on a thread the body started.
void spawned_thread_fails_check() {
  std::thread helper = runner::spawn([] { runner::check(1 + 1 == 3, "checked on a helper"); });
  helper.join();
}

void exits_own_thread_after_writing() {
  std::cout << "written before the thread ended\n";
  pthread_exit(nullptr);
}

// State left on the shared standard streams for the tests after them.
void stream_a_breaks_cout() {
  const char* nothing = nullptr;
  std::cout << nothing;  // sets badbit
}
void stream_b_writes_text() {
  std::cout << "written after a broken stream\n";
}
void stream_c_sets_hex() {
  std::cout << std::hex << std::setw(12) << std::setfill('*');
}
void stream_d_writes_number() {
  std::cout << 255 << '\n';
}

// Two tests that share the scenarios' lock: in a parallel run one waits for
// the other, which must not count as its time.
void holds_env_lock() {
  const auto hold = support::EnvLock::acquire();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void sleeps_past_unit_limit() {
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

constexpr TestEntry test(std::string_view name, void (*body)(),
                         runner::SourceLocation where = runner::SourceLocation::current()) {
  return TestEntry{.name = name,
                   .source_path = "selftest/sample_program.cpp",
                   .start_line = where.line(),
                   .start_col = where.column(),
                   .end_line = where.line(),
                   .end_col = where.column() + static_cast<unsigned>(name.size()),
                   .test_type = runner::TestType::Unit,
                   .body = body};
}

constexpr TestEntry expecting(TestEntry entry, ExpectedFailure expected) {
  entry.expected_failure = expected;
  return entry;
}

constexpr TestEntry ignored(TestEntry entry, std::optional<std::string_view> message) {
  entry.ignore = true;
  entry.ignore_message = message;
  return entry;
}

constexpr ExpectedFailure kAnyAbort{ExpectedFailure::Kind::AnyAbort};
constexpr ExpectedFailure kBoom{ExpectedFailure::Kind::AbortContaining, "boom"};
constexpr ExpectedFailure kBang{ExpectedFailure::Kind::AbortContaining, "bang"};

// In ascending byte order of name.
const std::array registry{
    test("env_lock_a_holds", holds_env_lock),
    test("env_lock_b_holds", holds_env_lock),
    test("exits_own_thread_after_writing", exits_own_thread_after_writing),
    expecting(test("expect_abort_any_aborts", aborts_with_boom), kAnyAbort),
    expecting(test("expect_abort_any_returns", returns_normally), kAnyAbort),
    expecting(test("expect_abort_text_aborts_with_it", aborts_with_boom), kBoom),
    expecting(test("expect_abort_text_aborts_without_it", aborts_with_boom), kBang),
    expecting(test("expect_abort_text_non_standard", throws_an_int), kBoom),
    ignored(test("ignored_plain", returns_normally), std::nullopt),
    ignored(test("ignored_with_message", returns_normally), "needs a network"),
    test("layout_a_passes", layout_a_passes),
    test("layout_b_passes", layout_b_passes),
    test("layout_c_passes", layout_c_passes),
    test("layout_d_fails", layout_d_fails),
    test("prints_from_thread", prints_from_thread),
    test("prints_hostile_bytes_then_fails", prints_hostile_bytes_then_fails),
    test("prints_interleaved", prints_interleaved),
    test("prints_interleaved_then_fails", prints_interleaved_then_fails),
    test("sleeps_past_unit_limit", sleeps_past_unit_limit),
    test("spawned_thread_fails_check", spawned_thread_fails_check),
    test("stream_a_breaks_cout", stream_a_breaks_cout),
    test("stream_b_writes_text", stream_b_writes_text),
    test("stream_c_sets_hex", stream_c_sets_hex),
    test("stream_d_writes_number", stream_d_writes_number),
    ignored(test("terminates_after_printing", terminates_after_printing),
            "ends the process; run it alone"),
    test("throws_an_int", throws_an_int),
    test("throws_runtime_error", throws_runtime_error),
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
