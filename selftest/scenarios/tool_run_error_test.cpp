// The descriptions of tool runs that gave no verdict of the tool's own.
#include "tests/support/tool/tool_run_error.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using process::Result;

struct TextCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must differ from the other labels.
  const char* label;
  // A function, so that the error is built while the test runs and not while the suite is being
  // registered.
  std::function<support::ToolRunError()> make;
  std::string text;
};

// Without this, a failure would show the bytes of the struct instead of the case's name.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.label;
}

class ToolRunErrorText : public testing::TestWithParam<TextCase> {};

TEST_P(ToolRunErrorText, SaysWhatHappened) {
  EXPECT_EQ(std::string(GetParam().make().what()), GetParam().text);
}

// Output with a byte that is not UTF-8 on stdout, as a stopped tool may
// leave it.
Result partial_output() {
  // The stray byte must appear in the description as the three bytes EF BF BD, the UTF-8
  // replacement character, while the text around it stays as it is.
  return {.status = {}, .out = "half \xFF", .err = "warn\n"};
}

// An overflow gives the byte count and no output, while the other descriptions quote both streams,
// with their headings present even when a stream is empty. A signal without a name loses only the
// parentheses. The signal numbers are formatted at run time, as SIGRTMIN need not be a constant.
INSTANTIATE_TEST_SUITE_P(
    , ToolRunErrorText,
    testing::Values(
        TextCase{"StdoutOverflow",
                 [] { return support::output_overflow("standard output", 734003200); },
                 "its standard output did not fit in memory: 734003200 bytes were read and are "
                 "not shown"},
        TextCase{"StderrOverflow", [] { return support::output_overflow("standard error", 0); },
                 "its standard error did not fit in memory: 0 bytes were read and are not shown"},
        TextCase{"StoppedBySigstop",
                 [] { return support::stopped_by_signal(SIGSTOP, partial_output()); },
                 "it was stopped by signal " + std::to_string(SIGSTOP) +
                     " (SIGSTOP) and killed\nstdout:\nhalf \xEF\xBF\xBD\nstderr:\nwarn\n"},
        TextCase{"StoppedBySigttin", [] { return support::stopped_by_signal(SIGTTIN, Result{}); },
                 "it was stopped by signal " + std::to_string(SIGTTIN) +
                     " (SIGTTIN) and killed\nstdout:\n\nstderr:\n"},
        TextCase{"StoppedBySignalWithoutAName",
                 [] { return support::stopped_by_signal(SIGRTMIN + 1, Result{}); },
                 "it was stopped by signal " + std::to_string(SIGRTMIN + 1) +
                     " and killed\nstdout:\n\nstderr:\n"},
        TextCase{"StoppedAtTheTimeLimit",
                 [] {
                   return support::stopped_at_time_limit(std::chrono::seconds(7), partial_output());
                 },
                 "it did not finish within 7 s and was stopped (QOR_TOOL_TIMEOUT sets the limit, "
                 "0 for none)\nstdout:\nhalf \xEF\xBF\xBD\nstderr:\nwarn\n"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

// A description that quotes the output may be hundreds of megabytes: the
// scenarios' lead-in must go in front of it without moving it.
TEST(ToolRunErrorLeadIn, GoesInFrontWithoutACopy) {
  // One mebibyte is far beyond what a string keeps inside its own object, so the text is sure to
  // lie in a separate buffer whose address can be compared.
  const std::string large(1 << 20, 'x');
  const std::function<support::ToolRunError()> makes[] = {
      [&] {
        return support::stopped_at_time_limit(std::chrono::seconds(1),
                                              {.status = {}, .out = large, .err = {}});
      },
      [&] { return support::stopped_by_signal(SIGKILL, {.status = {}, .out = {}, .err = large}); },
  };
  for (const auto& make : makes) {
    support::ToolRunError error = make();
    // A reference to the error's own text, so the insertion below changes the error itself.
    std::string& description = error.description();
    const std::string before = description;
    const char* const bytes = description.data();
    description.insert(0, support::kFailedToRunLeadIn);
    // The address stays the same only if the buffer already had room for the lead-in. A
    // description built without that reserve would be moved by the insertion and fail here.
    EXPECT_EQ(description.data(), bytes);
    EXPECT_EQ(description, std::string(support::kFailedToRunLeadIn) + before);
  }
}

}  // namespace
