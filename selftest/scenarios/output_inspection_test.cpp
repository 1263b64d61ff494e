/*
 * Exercises the helpers that inspect what the tool printed: decoding its bytes to text, cutting
 * the text into lines, formatting its exit status, and the checks that fail a scenario. A failing
 * check throws a FailureException and writes its report, so the tests run each check through a
 * wrapper that turns the outcome into an optional value they can compare with the expected
 * message. Most of the rules are held in tables of cases, where one parameterised test body
 * compares the helper's result with the one in the table.
 */
#include "tests/support/checks/output_inspection.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/exec/print_capture.hpp"
#include "runner/fail.hpp"
#include "selftest/scenarios/malformed_envelopes.hpp"

namespace {

using process::ExitStatus;
using process::Result;

// The UTF-8 bytes of U+FFFD, the replacement character. Expected texts are joined from it, one
// copy for each replacement the decoder should make.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// A line that passes every envelope check: it has the key, the SessionStart pair without a blank
// after the colon, and the tag with its brackets. Both envelope suites use it as their good case.
const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<qor-live-auto-pick>x"}})";

// What a failed check reports: its abort message and its failure text.
struct Failure {
  // What the exception carries: the lead-in and details given by the check, without the source
  // position.
  std::string message;
  std::string text;
};

// How `check` failed, or nothing when it passed. The failure text goes into a
// capture buffer instead of the console.
std::optional<Failure> run_check(const std::function<void()>& check) {
  // The buffer has to be current before the check runs, because the failure text is already
  // written by the time the exception is caught.
  const auto capture = std::make_shared<runner::CaptureBuffer>();
  runner::set_current_capture(capture);
  std::optional<Failure> failure;
  try {
    check();
  } catch (const runner::FailureException& error) {
    // Only a FailureException counts as a failed check. Other exceptions pass through to
    // GoogleTest, which reports them as errors of the test itself.
    failure = Failure{error.message(), capture->take()};
  }
  // Reached on both outcomes, so that later output no longer goes into this buffer.
  runner::set_current_capture(nullptr);
  return failure;
}

// Keeps only the message, for tests that don't care about the position. A passing check gives
// nullopt, which differs from a failure with an empty message.
std::optional<std::string> failure_of(const std::function<void()>& check) {
  const std::optional<Failure> failure = run_check(check);
  return failure ? std::optional<std::string>(failure->message) : std::nullopt;
}

TEST(Inspection, FailureIsReportedAtTheLineOfTheCheckInTheScenario) {
  std::string text = "auto-pick";
  // Holds the number of the line below, so the call to the check must stay directly under this one
  // and on a single line.
  const unsigned line = __LINE__ + 1;
  const auto failure = run_check([&] { support::require_absent(text, "auto-pick", "x:"); });
  ASSERT_TRUE(failure.has_value());
  // The colon after the number is part of the search, so that an expected 12 is not found in a
  // reported 123.
  const std::string location =
      "panicked at selftest/scenarios/output_inspection_test.cpp:" + std::to_string(line) + ":";
  EXPECT_NE(failure->text.find(location), std::string::npos) << failure->text;
  // The message begins on a new line after the position and is the lead-in "x:" followed directly
  // by the inspected text.
  EXPECT_NE(failure->text.find(":\nx:auto-pick\n"), std::string::npos) << failure->text;
}

struct TextCase {
  std::string bytes;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Going through PrintToString escapes bytes that are not printable.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.bytes);
}

class OutputText : public testing::TestWithParam<TextCase> {};

TEST_P(OutputText, DecodesWithOneReplacementPerMaximalIllFormedSubsequence) {
  // GetParam() is const, so the helper gets a fresh copy that it may consume.
  EXPECT_EQ(support::output_text(std::string(GetParam().bytes)), GetParam().text);
}

// Carriage returns and line feeds pass through decoding unchanged. The literal after \xFF is split
// because "b" would otherwise be read as a further hex digit. ED A0 80 would encode a surrogate:
// A0 cannot follow ED, and neither A0 nor 80 can start a sequence, which makes three replacements.
INSTANTIATE_TEST_SUITE_P(
    , OutputText,
    testing::Values(TextCase{"", ""}, TextCase{"plain\r\n text \n", "plain\r\n text \n"},
                    TextCase{"caf\xC3\xA9", "caf\xC3\xA9"},
                    TextCase{"a\xFF"
                             "b",
                             std::string("a") + kReplacement + "b"},
                    // A truncated four-byte sequence is one maximal subpart.
                    TextCase{"\xF0\x9F\x98!", std::string(kReplacement) + "!"},
                    // E0 80: 80 cannot follow E0, so each byte is replaced.
                    TextCase{"\xE0\x80", std::string(kReplacement) + kReplacement},
                    TextCase{"\xED\xA0\x80",
                             std::string(kReplacement) + kReplacement + kReplacement}));

struct LinesCase {
  std::string text;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class OutputLines : public testing::TestWithParam<LinesCase> {};

TEST_P(OutputLines, CutsAfterLineFeedsAndDropsTheTerminator) {
  // The lines are views, so they are copied into strings below: a vector of views cannot be
  // compared with a vector of strings.
  const std::vector<std::string_view> lines = support::output_lines(GetParam().text);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), GetParam().lines);
}

// A line ends at a line feed, and at most one carriage return before it goes too: "a\r\r\n" gives
// "a\r". A carriage return without a line feed neither cuts nor is dropped, even at the very end.
// A final terminator adds no empty line, so "a\n" is one line and "\n\n" is two.
INSTANTIATE_TEST_SUITE_P(, OutputLines,
                         testing::Values(LinesCase{"", {}}, LinesCase{"a", {"a"}},
                                         LinesCase{"a\n", {"a"}}, LinesCase{"a\nb", {"a", "b"}},
                                         LinesCase{"a\r\nb\r\n", {"a", "b"}},
                                         LinesCase{"\n\n", {"", ""}}, LinesCase{"\r\n", {""}},
                                         LinesCase{"a\rb\n", {"a\rb"}},
                                         LinesCase{"a\r\r\n", {"a\r"}},
                                         LinesCase{"last\r", {"last\r"}}));

TEST(FormatExitStatus, ShowsTheExitCodeOrTheSignal) {
  EXPECT_EQ(support::format_exit_status(ExitStatus::exited(3)), "ExitStatus(ExitStatus(3))");
  EXPECT_EQ(support::format_exit_status(ExitStatus::exited(255)), "ExitStatus(ExitStatus(255))");
  EXPECT_EQ(support::format_exit_status(ExitStatus::killed_by(SIGKILL)),
            "ExitStatus(ExitStatus(signal: 9 (SIGKILL)))");
}

TEST(RequireExitSuccess, PassesOnlyForExitCodeZero) {
  // Gives the message for a status and a stderr text, or nullopt when the check accepts them.
  const auto check = [](ExitStatus status, std::string stderr_text) {
    return failure_of(
        [&] { support::require_exit_success(Result{.status = status}, stderr_text); });
  };
  // Output on stderr alone is no failure; the status decides.
  EXPECT_EQ(check(ExitStatus::exited(0), "noise"), std::nullopt);
  // The stderr text comes last and is not escaped, so its line feed stays in the message.
  EXPECT_EQ(check(ExitStatus::exited(3), "bad\nthing"),
            "mav plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(3)) "
            "stderr=bad\nthing");
  // Death by a signal fails as well, and an empty stderr still leaves its label in the message.
  EXPECT_EQ(check(ExitStatus::killed_by(SIGTERM), ""),
            "mav plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(signal: 15 "
            "(SIGTERM))) stderr=");
}

struct EnvelopeCase {
  const char* label;
  std::string stdout_text;
  std::optional<std::string> line;  // the envelope line found, or nothing when the search fails
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) {
  *os << c.label;
}

class FindAutoPickEnvelope : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(FindAutoPickEnvelope, TakesTheFirstLineWithKeyAndTagName) {
  // The result is a view that is read after the check has returned, so the text it may point into
  // is declared out here, where it lives to the end of the test.
  std::string stdout_text = GetParam().stdout_text;
  std::string stderr_text = "the stderr";
  std::string_view found;
  const auto failure =
      failure_of([&] { found = support::find_auto_pick_envelope(stdout_text, stderr_text); });
  if (GetParam().line) {
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(found, *GetParam().line);
  } else {
    // With no match, the message quotes both streams in full, stdout first.
    EXPECT_EQ(failure,
              "expected stdout to contain a hookSpecificOutput line with <qor-live-auto-pick>; "
              "got stdout:\n" +
                  GetParam().stdout_text + "\nstderr:\nthe stderr");
  }
}

// Key and tag name must be on the same line, in matching case; brackets around the name are not
// needed at this stage. In "AfterOtherLines" the second line has the key but no tag name, so the
// search goes on to the third. The labels become test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    , FindAutoPickEnvelope,
    testing::Values(
        EnvelopeCase{"Empty", "", std::nullopt},
        EnvelopeCase{"OnlyLine", kEnvelope + "\n", kEnvelope},
        EnvelopeCase{"AfterOtherLines", "starting\n{\"hookSpecificOutput\":{}}\n" + kEnvelope,
                     kEnvelope},
        EnvelopeCase{"CrlfIsNotPartOfTheLine", kEnvelope + "\r\n", kEnvelope},
        EnvelopeCase{"KeyAndTagOnDifferentLines",
                     "{\"hookSpecificOutput\":{\n\"c\":\"<qor-live-auto-pick>\"}}\n", std::nullopt},
        EnvelopeCase{"TagNameWithoutBracketsQualifies", "hookSpecificOutput qor-live-auto-pick\nx",
                     "hookSpecificOutput qor-live-auto-pick"},
        EnvelopeCase{"FirstOfTwoQualifyingLines",
                     "hookSpecificOutput qor-live-auto-pick first\n" + kEnvelope + "\n",
                     "hookSpecificOutput qor-live-auto-pick first"},
        EnvelopeCase{"CaseMatters", "HookSpecificOutput <qor-live-auto-pick>\n", std::nullopt}),
    [](const testing::TestParamInfo<EnvelopeCase>& info) { return info.param.label; });

struct SessionStartCase {
  const char* label;
  std::string line;
  std::optional<std::string> message;  // nothing when the line passes
};

void PrintTo(const SessionStartCase& c, std::ostream* os) {
  *os << c.label;
}

class RequireSessionStartEnvelope : public testing::TestWithParam<SessionStartCase> {};

TEST_P(RequireSessionStartEnvelope, ChecksTheEventPairThenTheTag) {
  EXPECT_EQ(failure_of([] { support::require_session_start_envelope(GetParam().line); }),
            GetParam().message);
}

using selftest::envelopes::kBlankAfterColon;
using selftest::envelopes::kEscapedBrackets;
using selftest::envelopes::kOtherEvent;
// Fails both conditions: there is no event pair, and the tag name has no brackets. The message
// then shows which condition is tested first.
const std::string kNeither = R"({"hookSpecificOutput":{"c":"qor-live-auto-pick"}})";

INSTANTIATE_TEST_SUITE_P(
    , RequireSessionStartEnvelope,
    testing::Values(
        SessionStartCase{"Correct", kEnvelope, std::nullopt},
        SessionStartCase{"OtherEvent", kOtherEvent,
                         "envelope must carry SessionStart hookEventName; got: " + kOtherEvent},
        SessionStartCase{
            "BlankAfterColon", kBlankAfterColon,
            "envelope must carry SessionStart hookEventName; got: " + kBlankAfterColon},
        SessionStartCase{
            "EscapedBrackets", kEscapedBrackets,
            "envelope must contain <qor-live-auto-pick> tag; got: " + kEscapedBrackets},
        SessionStartCase{"EventCheckComesFirst", kNeither,
                         "envelope must carry SessionStart hookEventName; got: " + kNeither}),
    [](const testing::TestParamInfo<SessionStartCase>& info) { return info.param.label; });

struct AbsentCase {
  const char* label;
  std::string text;
  // Whether the search for "auto-pick" should find it, and so fail the check.
  bool fails;
};

void PrintTo(const AbsentCase& c, std::ostream* os) {
  *os << c.label;
}

class RequireAbsent : public testing::TestWithParam<AbsentCase> {};

TEST_P(RequireAbsent, FailsWithTheLeadInAndTheWholeText) {
  std::string text = GetParam().text;
  const auto failure =
      failure_of([&] { support::require_absent(text, "auto-pick", "lead-in:\n"); });
  if (GetParam().fails) {
    // The message is the lead-in and the entire text, not just the part that matched.
    EXPECT_EQ(failure, "lead-in:\n" + GetParam().text);
  } else {
    EXPECT_EQ(failure, std::nullopt);
  }
}

// The search is for a plain substring in exact case: "non-auto-picking" fails the check, while
// "Auto-pick" passes it.
INSTANTIATE_TEST_SUITE_P(
    , RequireAbsent,
    testing::Values(AbsentCase{"Empty", "", false}, AbsentCase{"Word", "no auto-pick here\n", true},
                    AbsentCase{"InsideALongerWord", "non-auto-picking", true},
                    AbsentCase{"CapitalisedDoesNotCount", "Auto-pick disabled", false},
                    AbsentCase{"WithReplacementCharacters",
                               std::string(kReplacement) + "auto-pick" + kReplacement, true}),
    [](const testing::TestParamInfo<AbsentCase>& info) { return info.param.label; });

}  // namespace
