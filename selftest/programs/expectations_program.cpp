// A program whose tests record failures and go on, or skip at run time: on
// the body's thread, on threads it spawned, after their result was
// reported, and in tests that expect to fail. The end-to-end tests run it.

#include <stdlib.h>

#include <array>
#include <exception>
#include <iostream>
#include <thread>

#include "runner/capture.hpp"
#include "runner/fail.hpp"
#include "runner/run_registry.hpp"
#include "runner/skip.hpp"
#include "runner/test.hpp"
#include "selftest/helpers/late_helper.hpp"
#include "tests/support/home/home_var_guard.hpp"

namespace {

using runner::ExpectedFailure;
using runner::TestOptions;

constexpr TestOptions kAnyFailure{.expected_failure = {ExpectedFailure::Kind::AnyFailure}};
constexpr TestOptions kBoom{.expected_failure = {ExpectedFailure::Kind::FailureContaining, "boom"}};

QOR_TEST(expects_in_any_abort_test, kAnyFailure) {
  runner::expect(false, "recorded where an abort is expected");
}

QOR_TEST(expects_in_boom_test_then_aborts_with_boom, kBoom) {
  runner::record_failure("recorded first, not the expected text");
  runner::fail("boom");
}

// A helper that records a failure once the second test runs, after the first
// was reported (one test at a time). The helper and its release are shared
// with the runner's sample program, and neither is ever destroyed: when the
// second test is not selected, the helper still waits as the program ends.
//
// The failures this program reports name the lines of this source, which
// the end-to-end tests read back; these lines keep every line below where
// it stood.
using selftest::late_helper;
using selftest::release_late_helper;

QOR_TEST(expects_late_a_returns_first) {
  late_helper() = runner::spawn([released = release_late_helper().get_future()] {
    released.wait();
    runner::expect(false, "expected on a helper after its test was reported");
  });
}
QOR_TEST(expects_late_b_releases_helper) {
  if (!late_helper().joinable()) return;
  release_late_helper().set_value();
  late_helper().join();
}

QOR_TEST(expects_on_body_thread) {
  std::cout << "before\n";
  runner::expect(1 + 1 == 3, "first expectation");
  std::cout << "went on after the first\n";
  runner::record_failure("second failure");
  std::cout << "went on after the second\n";
  runner::expect(true, "holds, so never written");
}

// A thread not started through runner::spawn works for no test.
QOR_TEST(expects_on_plain_thread) {
  std::thread([] { runner::expect(false, "expected outside any test"); }).join();
}

QOR_TEST(expects_on_spawned_thread) {
  runner::spawn([] {
    runner::expect(false, "first on a helper");
    std::cout << "helper went on\n";
    runner::expect(false, "second on a helper");
  }).join();
  std::cout << "body went on\n";
}

QOR_TEST(expects_then_aborts) {
  runner::expect(false, "recorded first");
  runner::fail("then aborted");
}

// The guard's restore fails while the abort unwinds; the body catches the
// abort, and the failure the guard recorded fails the test all the same.
QOR_TEST(home_guard_fails_to_restore) {
  static char previous[] = "QOR_HOME=refused:previous";
  ::putenv(previous);  // setenv would refuse it
  try {
    const auto guard = support::HomeVarGuard::install("/scratch/home");
    runner::fail("scenario failed");
  } catch (const runner::FailureException&) {
    std::cout << "caught the abort\n";
  }
}

QOR_TEST(skips_after_expect) {
  runner::expect(false, "recorded before the skip");
  runner::skip("too late to skip");
}

QOR_TEST(skips_expected_failure, kBoom) {
  runner::skip("skipped before it could fail");
}

QOR_TEST(skips_on_spawned_thread) {
  runner::spawn([] { runner::skip("from a helper"); }).join();
  std::cout << "body went on\n";
}

// The reason carries what the JSON and XML reports must escape. A body's
// catch of standard exceptions does not stop the skip.
QOR_TEST(skips_with_reason) {
  std::cout << "looked for the tool\n";
  try {
    runner::skip("needs \"mav\" <live> & a network");
  } catch (const std::exception&) {
    std::cout << "caught the skip\n";
  }
  std::cout << "went on after the skip\n";
}

// In ascending byte order of name.
constexpr std::array registry{
    expects_in_any_abort_test_entry,
    expects_in_boom_test_then_aborts_with_boom_entry,
    expects_late_a_returns_first_entry,
    expects_late_b_releases_helper_entry,
    expects_on_body_thread_entry,
    expects_on_plain_thread_entry,
    expects_on_spawned_thread_entry,
    expects_then_aborts_entry,
    home_guard_fails_to_restore_entry,
    skips_after_expect_entry,
    skips_expected_failure_entry,
    skips_on_spawned_thread_entry,
    skips_with_reason_entry,
};

}  // namespace

int main() {
  runner::run_registry(registry);
}
