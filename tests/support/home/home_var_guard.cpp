/*
 * Swaps one environment variable for the length of a scope: install reads the old value, sets the
 * new one and returns a guard whose destructor puts the old state back. The two free functions
 * return failures as text, which leaves the guard to choose between failing the test and
 * recording.
 */
#include "tests/support/home/home_var_guard.hpp"

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "runner/base/environment.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "runner/fail.hpp"

namespace support {

std::optional<std::string> set_env_var(std::string_view key, std::string_view value) {
  if (::setenv(std::string(key).c_str(), std::string(value).c_str(), 1) == 0) return std::nullopt;
  // Saved first, since building the message allocates and may change errno.
  const int code = errno;
  return "failed to set environment variable `" + runner::quote_literal(key) + "` to `" +
         runner::quote_literal(value) + "`: " + runner::describe_os_error(code);
}

std::optional<std::string> remove_env_var(std::string_view key) {
  if (::unsetenv(std::string(key).c_str()) == 0) return std::nullopt;
  const int code = errno;
  return "failed to remove environment variable `" + runner::quote_literal(key) +
         "`: " + runner::describe_os_error(code);
}

HomeVarGuard::HomeVarGuard(std::optional<std::string> previous, runner::SourceLocation location)
    : previous_(std::move(previous)),
      location_(location),
      exceptions_at_install_(std::uncaught_exceptions()) {}

HomeVarGuard HomeVarGuard::install(const std::filesystem::path& home,
                                   runner::SourceLocation location) {
  std::optional<std::string> previous = runner::env_text(kVariable);
  if (auto failure = set_env_var(kVariable, home.native())) runner::fail(*failure, location);
  // Constructed directly in the caller's object, with no temporary whose destructor would restore
  // the variable early.
  return HomeVarGuard(std::move(previous), location);
}

HomeVarGuard::~HomeVarGuard() noexcept(false) {
  const auto failure = previous_ ? set_env_var(kVariable, *previous_) : remove_env_var(kVariable);
  if (!failure) return;
  // Compares counts instead of testing for zero: 0 at install and 1 here means a new exception is
  // unwinding, while a guard installed and destroyed at 1 can still fail the test.
  if (std::uncaught_exceptions() > exceptions_at_install_) {
    runner::record_failure(*failure, location_);
    return;
  }
  runner::fail(*failure, location_);
}

}  // namespace support
