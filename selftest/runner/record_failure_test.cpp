// record_failure and expect against a test state set up by hand, as the
// runner sets it up for a body: on the body's thread, on a spawned thread,
// after the result was closed, and outside any test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "runner/capture.hpp"
#include "runner/exec/failure_text.hpp"
#include "runner/exec/print_capture.hpp"
#include "runner/exec/running_test.hpp"
#include "runner/fail.hpp"
#include "selftest/helpers/standard_error_file.hpp"

namespace {

using runner::SourceLocation;

// The calling thread works for a test named "t" with a capture, as a body's
// thread does; spawned threads inherit both.
class RecordFailureInTest : public testing::Test {
 protected:
  RecordFailureInTest() {
    runner::set_current_capture(capture_);
    runner::set_current_test_state(state_);
    runner::set_capture_inheritance(true);
  }
  ~RecordFailureInTest() override {
    runner::set_capture_inheritance(false);
    runner::set_current_test_state(nullptr);
    runner::set_current_capture(nullptr);
  }

  std::shared_ptr<runner::CaptureBuffer> capture_ = std::make_shared<runner::CaptureBuffer>();
  std::shared_ptr<runner::TestState> state_ = std::make_shared<runner::TestState>("t");
};

// "panicked at {file}:{line}:{column}:\n{message}\n", the part of a failure
// text that names the position and the message.
std::string position_and_message(const SourceLocation& location, const std::string& message) {
  return "panicked at " + runner::format_location(location) + ":\n" + message + "\n";
}

std::filesystem::path scratch_file(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

TEST_F(RecordFailureInTest, GoesOnAndKeepsEveryTextInOrderAndTheFirstMessage) {
  const auto first = SourceLocation::current();
  runner::record_failure("first failure", first);
  capture_->append(std::string_view("still running\n"));
  const auto second = SourceLocation::current();
  runner::expect(1 + 1 == 3, "second failure", second);
  runner::expect(true, "never recorded");

  const std::string output = capture_->take();
  const auto first_at = output.find(position_and_message(first, "first failure"));
  const auto printed_at = output.find("still running\n");
  const auto second_at = output.find(position_and_message(second, "second failure"));
  ASSERT_NE(first_at, std::string::npos) << output;
  ASSERT_NE(second_at, std::string::npos) << output;
  EXPECT_LT(first_at, printed_at);
  EXPECT_LT(printed_at, second_at);
  EXPECT_EQ(output.find("never recorded"), std::string::npos);
  EXPECT_EQ(state_->close_result().first_failure, "first failure");
}

TEST_F(RecordFailureInTest, OnASpawnedThreadCountsForTheTestThatSpawnedIt) {
  const auto location = SourceLocation::current();
  runner::spawn([location] { runner::record_failure("from a spawned thread", location); }).join();

  EXPECT_NE(capture_->take().find(position_and_message(location, "from a spawned thread")),
            std::string::npos);
  EXPECT_EQ(state_->close_result().first_failure, "from a spawned thread");
}

TEST_F(RecordFailureInTest, OnASpawnedThreadAfterTheResultIsALateFailure) {
  state_->close_result();
  const auto location = SourceLocation::current();
  selftest::StandardErrorFile standard_error(scratch_file("record_failure_late.txt"));
  runner::spawn([location] { runner::record_failure("too late", location); }).join();

  const std::string text = standard_error.take();
  EXPECT_NE(text.find("\ntest t failed after its result was reported, on a thread it spawned:\n"
                      "thread '"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(position_and_message(location, "too late")), std::string::npos) << text;
}

// That the run then fails is seen end to end: the flag is the process's.
TEST(RecordFailureOutsideATest, WritesToStandardError) {
  const auto location = SourceLocation::current();
  selftest::StandardErrorFile standard_error(scratch_file("record_failure_outside.txt"));
  runner::record_failure("no test here", location);

  EXPECT_NE(standard_error.take().find(position_and_message(location, "no test here")),
            std::string::npos);
}

}  // namespace
