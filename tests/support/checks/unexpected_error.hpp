// The standard message for an error that a scenario cannot live with, and the
// helper that turns such an error into a failed test.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "runner/base/os_error.hpp"
#include "runner/fail.hpp"
#include "runner/source_location.hpp"

namespace support {

inline constexpr std::string_view kUnexpectedErrorLeadIn =
    "an operation that had to succeed returned an error: ";

// The lead-in followed by `description`.
inline std::string unexpected_error(std::string_view description) {
  return std::string(kUnexpectedErrorLeadIn).append(description);
}

// Returns what `operation` returns; a std::system_error it throws fails the
// test with the unexpected-error message at the caller's location.
template <typename Operation>
decltype(auto) must_succeed(Operation&& operation,
                            runner::SourceLocation location = runner::SourceLocation::current()) {
  try {
    return std::forward<Operation>(operation)();
  } catch (const std::system_error& error) {
    runner::fail(unexpected_error(runner::describe(error)), location);
  }
}

}  // namespace support
