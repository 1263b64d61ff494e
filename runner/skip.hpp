// Ending a test body early without failing it: the test is reported as
// ignored, with the reason it gave.
#pragma once

#include <string>
#include <utility>

#include "runner/source_location.hpp"

namespace runner {

// Thrown by `skip`. Not a std::exception, so that a body's
// `catch (const std::exception&)` lets it through to the runner.
class SkipException {
 public:
  SkipException(std::string reason, SourceLocation location)
      : reason_(std::move(reason)), location_(location) {}
  const std::string& reason() const& { return reason_; }
  std::string reason() && { return std::move(reason_); }
  // Where `skip` was called.
  const SourceLocation& location() const { return location_; }

 private:
  std::string reason_;
  SourceLocation location_;
};

// Ends the calling test body; the test is reported as ignored with `reason`,
// a test expected to fail too. A test that recorded a failure before is
// judged by that failure, as if it had failed with it. Only the test's own
// thread can skip it: on a thread the body spawned, skip fails the test
// instead. Outside a test nothing catches it.
[[noreturn]] inline void skip(std::string reason,
                              SourceLocation location = SourceLocation::current()) {
  throw SkipException(std::move(reason), location);
}

}  // namespace runner
