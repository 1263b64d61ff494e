/*
 * Pins down the check_ and expect_ families: the text of a failed comparison, which values count
 * as equal or ordered, and how a failure leaves the body. A failing check_ call throws
 * runner::FailureException, which failure_message turns into text, while a failing expect_ call
 * returns and records its text in the current test state. Both also write to the current capture
 * buffer, so the fixtures install a buffer, and for expect_ a state, before each body and clear
 * them after it. The tables hold whole texts, so a change of wording in the checks has to be made
 * here too.
 */
#include "runner/checks.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/exec/print_capture.hpp"
#include "runner/exec/running_test.hpp"
#include "runner/skip.hpp"

namespace {

// Each test runs with a capture buffer of its own, where the failure texts
// land instead of standard error.
class Checks : public testing::Test {
 protected:
  void SetUp() override { runner::set_current_capture(capture_); }
  // Clears the current capture, so that nothing run after this test writes into its buffer.
  void TearDown() override { runner::set_current_capture(nullptr); }

  // GoogleTest builds a new fixture object for each test, so no text is carried over from one test
  // to the next.
  std::shared_ptr<runner::CaptureBuffer> capture_ = std::make_shared<runner::CaptureBuffer>();
};

// The message `call` aborted with; nullopt when it returned.
std::optional<std::string> failure_message(const std::function<void()>& call) {
  // Only FailureException becomes a message. An exception of an unrelated type leaves this
  // function and fails the test in GoogleTest, so it cannot pass for a call that returned.
  try {
    call();
  } catch (const runner::FailureException& error) {
    return error.message();
  }
  return std::nullopt;
}

// One failing call: `what` labels it in the test output, and `expected` is the entire message, not
// a part of it.
struct FailureCase {
  std::string what;
  std::function<void()> call;
  std::string expected;
};

void expect_failures(const std::vector<FailureCase>& cases) {
  for (const FailureCase& c : cases) {
    // An optional is compared with a string here, so a call that wrongly returns gives nullopt and
    // fails the case too.
    EXPECT_EQ(failure_message(c.call), c.expected) << c.what;
  }
}

TEST_F(Checks, EachCheckNamesItselfAndShowsBothSides) {
  // The failing `ge` rows also show comparison by value: with the built-in conversion, -1 would
  // become the largest unsigned number and -1 >= 0u would hold.
  expect_failures({
      {"eq", [] { runner::check_eq(1, 2); }, "check_eq failed\n  left: 1\n right: 2"},
      {"eq with a message", [] { runner::check_eq(1, 2, "one hook line"); },
       "check_eq failed: one hook line\n  left: 1\n right: 2"},
      {"ne", [] { runner::check_ne(3, 3); }, "check_ne failed\n  left: 3\n right: 3"},
      {"ne with a message", [] { runner::check_ne(3, 3, "must move"); },
       "check_ne failed: must move\n  left: 3\n right: 3"},
      {"lt", [] { runner::check_lt(2, 2); }, "check_lt failed\n  left: 2\n right: 2"},
      {"lt with a message", [] { runner::check_lt(2, 2, "m"); },
       "check_lt failed: m\n  left: 2\n right: 2"},
      {"le", [] { runner::check_le(2.5, 2); }, "check_le failed\n  left: 2.5\n right: 2"},
      {"le with a message", [] { runner::check_le(2.5, 2, "m"); },
       "check_le failed: m\n  left: 2.5\n right: 2"},
      {"gt", [] { runner::check_gt('a', 'b'); }, "check_gt failed\n  left: 'a'\n right: 'b'"},
      {"gt with a message", [] { runner::check_gt('a', 'b', "m"); },
       "check_gt failed: m\n  left: 'a'\n right: 'b'"},
      {"ge", [] { runner::check_ge(-1, 0u); }, "check_ge failed\n  left: -1\n right: 0"},
      {"ge with a message", [] { runner::check_ge(-1, 0u, "m"); },
       "check_ge failed: m\n  left: -1\n right: 0"},
      {"contains", [] { runner::check_contains("hello\nworld", "xyz"); },
       "check_contains failed\n  text: \"hello\\nworld\"\n  part: \"xyz\""},
      {"contains with a message", [] { runner::check_contains("hello", "xyz", "greeting"); },
       "check_contains failed: greeting\n  text: \"hello\"\n  part: \"xyz\""},
      {"values of other kinds",
       [] {
         // The ranges differ in one element, yet the text shows both in full and has no "first
         // difference" part; that part appears for strings.
         runner::check_eq(std::vector{1, 2}, std::vector{1, 3});
       },
       "check_eq failed\n  left: {1, 2}\n right: {1, 3}"},
      {"equal strings show no difference", [] { runner::check_ne("same", std::string("same")); },
       "check_ne failed\n  left: \"same\"\n right: \"same\""},
  });
}

// The same start for lines of 300 bytes: shared 'a's, then the difference.
std::string long_line(char at_difference, std::size_t tail) {
  // The result is 301 + `tail` bytes long and differs at byte 300. The excerpt starts 64 bytes
  // before the difference and holds at most 256 bytes. With a tail of 100 it is 64 + 1 + 100 = 165
  // bytes and reaches the end, so no dots follow; with a tail of 400 it stops at 64 + 1 + 191 =
  // 256 and dots follow.
  return std::string(300, 'a') + at_difference + std::string(tail, 'b');
}

TEST_F(Checks, StringsThatDifferSayWhere) {
  expect_failures({
      {"within the first line", [] { runner::check_eq("abc", "abd"); },
       "check_eq failed\n  left: \"abc\"\n right: \"abd\"\n"
       "first difference at byte 2 (line 1):\n"
       "  left line: \"abc\"\n right line: \"abd\""},
      {"at byte 0", [] { runner::check_eq(std::string("x"), "y", "first"); },
       "check_eq failed: first\n  left: \"x\"\n right: \"y\"\n"
       "first difference at byte 0 (line 1):\n"
       "  left line: \"x\"\n right line: \"y\""},
      {"on a later line", [] { runner::check_eq("one\ntwo\nsix\n", "one\ntwo\nten\n"); },
       "check_eq failed\n  left: \"one\\ntwo\\nsix\\n\"\n right: \"one\\ntwo\\nten\\n\"\n"
       "first difference at byte 8 (line 3):\n"
       "  left line: \"six\\n\"\n right line: \"ten\\n\""},
      {"left a prefix of right", [] { runner::check_eq("abc", std::string_view("abcd")); },
       "check_eq failed\n  left: \"abc\"\n right: \"abcd\"\n"
       "first difference at byte 3 (line 1):\n"
       "  left line: \"abc\"\n right line: \"abcd\""},
      {"a missing line feed", [] { runner::check_eq("ab\ncd\n", "ab\ncd"); },
       "check_eq failed\n  left: \"ab\\ncd\\n\"\n right: \"ab\\ncd\"\n"
       "first difference at byte 5 (line 2):\n"
       "  left line: \"cd\\n\"\n right line: \"cd\""},
      {"one line more", [] { runner::check_eq("ab\n", "ab\ncd"); },
       "check_eq failed\n  left: \"ab\\n\"\n right: \"ab\\ncd\"\n"
       "first difference at byte 3 (line 2):\n"
       "  left line: \"\"\n right line: \"cd\""},
      {"empty against text", [] { runner::check_eq("", "a"); },
       "check_eq failed\n  left: \"\"\n right: \"a\"\n"
       "first difference at byte 0 (line 1):\n"
       "  left line: \"\"\n right line: \"a\""},
      {"escapes in the lines", [] { runner::check_eq("k\tv\x01", "k\tv\xFF"); },
       "check_eq failed\n  left: \"k\\tv\\u{1}\"\n right: \"k\\tv\\x{ff}\"\n"
       "first difference at byte 3 (line 1):\n"
       "  left line: \"k\\tv\\u{1}\"\n right line: \"k\\tv\\x{ff}\""},
      {"an ordering of strings", [] { runner::check_lt("b", "a"); },
       "check_lt failed\n  left: \"b\"\n right: \"a\"\n"
       "first difference at byte 0 (line 1):\n"
       "  left line: \"b\"\n right line: \"a\""},
      {"long lines show the part around the difference",
       [] { runner::check_eq(long_line('X', 100), long_line('Y', 400)); },
       "check_eq failed\n  left: \"" + long_line('X', 100) + "\"\n right: \"" +
           long_line('Y', 400) +
           "\"\n"
           "first difference at byte 300 (line 1):\n"
           "  left line: ...\"" +
           std::string(64, 'a') + "X" + std::string(100, 'b') +
           "\"\n"
           " right line: ...\"" +
           std::string(64, 'a') + "Y" + std::string(191, 'b') + "\"..."},
  });
}

TEST_F(Checks, NullCharPointersEqualOnlyEachOtherAndOrderFirst) {
  // Static, so that the lambdas below can use it without a capture.
  static const char* const null_text = nullptr;
  // A null pointer is not the empty string: it prints as nullptr without quotes, and no "first
  // difference" part follows, as there are no bytes to compare.
  expect_failures({
      {"null against text", [] { runner::check_eq(null_text, "a"); },
       "check_eq failed\n  left: nullptr\n right: \"a\""},
      {"null after the empty string", [] { runner::check_gt(null_text, ""); },
       "check_gt failed\n  left: nullptr\n right: \"\""},
  });
  EXPECT_EQ(failure_message([] { runner::check_eq(null_text, null_text); }), std::nullopt);
  // Together with the failing check_gt above, this fixes the order: null comes before even the
  // empty string.
  EXPECT_EQ(failure_message([] { runner::check_lt(null_text, ""); }), std::nullopt);
}

// Calls that must hold: they compare what the values mean.
TEST_F(Checks, MixedTypesCompareByValue) {
  // Two arrays with the same content at different addresses: a comparison of the pointers
  // themselves would find them unequal.
  static char first[] = "same";
  static char second[] = "same";
  // Four letters and twelve NUL bytes. The check against "same" holds only if the comparison stops
  // at the first NUL instead of taking all 16 bytes.
  static char buffer[16] = "same";
  const std::vector<std::pair<std::string, std::function<void()>>> holding = {
      {"std::string and a literal", [] { runner::check_eq(std::string("a"), "a"); }},
      {"a literal and std::string_view", [] { runner::check_eq("a", std::string_view("a")); }},
      {"two char pointers by content",
       [] { runner::check_eq(static_cast<const char*>(first), static_cast<char*>(second)); }},
      {"a buffer up to its NUL", [] { runner::check_eq(buffer, "same"); }},
      {"strings in order", [] { runner::check_gt(std::string("b"), "a"); }},
      {"a negative before an unsigned", [] { runner::check_lt(-1, 0u); }},
      {"-1 is not UINT_MAX", [] { runner::check_ne(-1, UINT_MAX); }},
      {"int and long", [] { runner::check_eq(7, 7L); }},
      {"signed char and unsigned long",
       [] { runner::check_le(static_cast<signed char>(-1), 0ul); }},
      {"integer and floating point", [] { runner::check_ge(2.5, 2); }},
      {"an optional and its value", [] { runner::check_eq(std::optional(3), 3); }},
      {"equal ranges",
       [] {
         runner::check_eq(std::vector{1, 2}, std::vector{1, 2});
       }},
      {"contains", [] { runner::check_contains("hello", "ell"); }},
      {"contains nothing", [] { runner::check_contains("", ""); }},
  };
  for (const auto& [what, call] : holding) {
    // Here nullopt is the wanted result: the call returned without aborting.
    EXPECT_EQ(failure_message(call), std::nullopt) << what;
  }
  // Looked at once after the loop, so it covers every call above: a check that holds writes
  // nothing.
  EXPECT_EQ(capture_->take(), "");
}

// Values whose operator<< throws what `Thrown` makes, after writing a part.
template <typename Thrown>
struct Unprintable {
  int id = 0;
  // The comparisons work as usual, so a check on these values fails because of their ids, and only
  // the printing that follows throws.
  bool operator==(const Unprintable&) const = default;
  auto operator<=>(const Unprintable&) const = default;
  // Lets a value be compared with a plain int, for the case where just one of the two sides
  // refuses to print.
  bool operator==(int other) const { return id == other; }
};
template <typename Thrown>
std::ostream& operator<<(std::ostream& out, const Unprintable<Thrown>& value) {
  // This part must not reach a message: the expected texts hold the reason in place of the value,
  // without "half of".
  out << "half of " << value.id;
  throw Thrown::make();
}

struct RuntimeError {
  static std::runtime_error make() { return std::runtime_error("no text for it"); }
};
// An int has no what() to quote, so the message names the exception's type instead.
struct BareInt {
  static int make() { return 7; }
};
struct CheckInside {
  // Throws from inside the call and never returns. The int return type is there because the
  // operand of `throw` in the printer cannot be void.
  [[noreturn]] static int make() { runner::fail("a check inside the printer"); }
};
struct SkipInside {
  [[noreturn]] static int make() { runner::skip("a skip inside the printer"); }
};

// What follows the colon is the what() of the exception that RuntimeError makes.
const std::string kRuntimeErrorText = "(the value could not be printed: no text for it)";

TEST_F(Checks, AValueWhosePrintingThrowsShowsWhyInItsPlace) {
  using Refused = Unprintable<RuntimeError>;
  // Each side is printed on its own, so a left value that throws leaves the right one readable.
  // For a range, one element that throws replaces the whole range, opening brace included.
  expect_failures({
      {"a std::exception", [] { runner::check_eq(Refused{1}, Refused{2}); },
       "check_eq failed\n  left: " + kRuntimeErrorText + "\n right: " + kRuntimeErrorText},
      {"one side only, with a message", [] { runner::check_eq(Refused{1}, 2, "m"); },
       "check_eq failed: m\n  left: " + kRuntimeErrorText + "\n right: 2"},
      {"an exception of another type",
       [] { runner::check_lt(Unprintable<BareInt>{2}, Unprintable<BareInt>{1}); },
       "check_lt failed\n"
       "  left: (the value could not be printed: a non-standard exception of type `int`)\n"
       " right: (the value could not be printed: a non-standard exception of type `int`)"},
      {"an element of a range: the whole range, nothing printed before it",
       [] { runner::check_ne(std::vector{Refused{1}}, std::vector{Refused{1}}); },
       "check_ne failed\n  left: " + kRuntimeErrorText + "\n right: " + kRuntimeErrorText},
  });
}

// A check that fails inside the printer, or a skip there, ends the body as it
// would anywhere else: neither stands for the value.
TEST_F(Checks, TheRunnersOwnExceptionsFromThePrinterGoOn) {
  // The message is that of the inner runner::fail alone, with no "check_eq failed" and no sides:
  // the printer's failure takes the place of the outer one.
  EXPECT_EQ(failure_message(
                [] { runner::check_eq(Unprintable<CheckInside>{1}, Unprintable<CheckInside>{2}); }),
            "a check inside the printer");
  try {
    // An expect_ call normally returns after a failure, so the line below would be reached if the
    // skip were swallowed or taken for an unprintable value.
    runner::expect_eq(Unprintable<SkipInside>{1}, Unprintable<SkipInside>{2});
    ADD_FAILURE() << "the skip did not go on";
  } catch (const runner::SkipException& skip) {
    EXPECT_EQ(skip.reason(), "a skip inside the printer");
  }
}

TEST_F(Checks, FailAtTheCallersPosition) {
  // Works out the line of the check from its own place, so the call has to stay on the very next
  // line; anything put between the two breaks the test.
  const unsigned line = __LINE__ + 1;
  const auto message = failure_message([] { runner::check_eq(1, 2, "here"); });
  // ASSERT rather than EXPECT, because the message is dereferenced further down.
  ASSERT_TRUE(message.has_value());
  const std::string text = capture_->take();
  EXPECT_NE(text.find("panicked at selftest/runner/checks_test.cpp:" + std::to_string(line) + ":"),
            std::string::npos)
      << text;
  // The captured text must hold the same message that the exception carries, ended by a line feed,
  // in addition to the position.
  EXPECT_NE(text.find(*message + "\n"), std::string::npos) << text;
}

// The expect_ family runs for a test state of its own, as a body does.
class Expectations : public Checks {
 protected:
  // The capture buffer is installed first and the test state second; TearDown undoes them in the
  // opposite order.
  void SetUp() override {
    Checks::SetUp();
    runner::set_current_test_state(state_);
  }
  void TearDown() override {
    runner::set_current_test_state(nullptr);
    Checks::TearDown();
  }

  // Kept by the fixture so that a test can close it and read what was recorded. It may also be
  // replaced, as long as the new one is made current too.
  std::shared_ptr<runner::TestState> state_ = std::make_shared<runner::TestState>("t");
};

// Each failing expectation returns, and its text is both the recorded
// failure and what it wrote.
TEST_F(Expectations, EachExpectationRecordsTheCheckTextAndGoesOn) {
  const std::vector<FailureCase> cases = {
      {"eq", [] { runner::expect_eq(1, 2); }, "expect_eq failed\n  left: 1\n right: 2"},
      {"eq with a message", [] { runner::expect_eq(1, 2, "one hook line"); },
       "expect_eq failed: one hook line\n  left: 1\n right: 2"},
      {"ne", [] { runner::expect_ne(3, 3); }, "expect_ne failed\n  left: 3\n right: 3"},
      {"lt", [] { runner::expect_lt(2, 2, "m"); }, "expect_lt failed: m\n  left: 2\n right: 2"},
      {"le", [] { runner::expect_le(2.5, 2); }, "expect_le failed\n  left: 2.5\n right: 2"},
      {"gt", [] { runner::expect_gt('a', 'b'); }, "expect_gt failed\n  left: 'a'\n right: 'b'"},
      {"ge", [] { runner::expect_ge(-1, 0u); }, "expect_ge failed\n  left: -1\n right: 0"},
      {"contains", [] { runner::expect_contains("hello", "xyz", "greeting"); },
       "expect_contains failed: greeting\n  text: \"hello\"\n  part: \"xyz\""},
      {"strings", [] { runner::expect_eq("one\ntwo", std::string("one\nten")); },
       "expect_eq failed\n  left: \"one\\ntwo\"\n right: \"one\\nten\"\n"
       "first difference at byte 5 (line 2):\n"
       "  left line: \"two\"\n right line: \"ten\""},
      {"a value whose printing throws",
       [] { runner::expect_ne(Unprintable<RuntimeError>{3}, Unprintable<RuntimeError>{3}); },
       "expect_ne failed\n  left: " + kRuntimeErrorText + "\n right: " + kRuntimeErrorText},
  };
  for (const FailureCase& c : cases) {
    // A new state for each case, because only the first failure is read back: with a shared state,
    // an earlier case's text could stand in for this one's.
    state_ = std::make_shared<runner::TestState>("t");
    runner::set_current_test_state(state_);
    // No exception may come out: this is what sets expect_ apart from check_, whose failure ends
    // the body.
    EXPECT_EQ(failure_message(c.call), std::nullopt) << c.what;
    EXPECT_EQ(state_->close_result().first_failure, c.expected) << c.what;
    const std::string written = capture_->take();
    // The run's first failure text may carry the backtrace note after it.
    EXPECT_NE(written.find(":\n" + c.expected + "\n"), std::string::npos)
        << c.what << ": " << written;
  }
}

// The counterpart of the test above, again with mixed types: -1 is below 0u and differs from
// UINT_MAX, as in the check_ family.
TEST_F(Expectations, ThatHoldRecordNothing) {
  runner::expect_eq(std::string("a"), "a");
  runner::expect_ne(-1, UINT_MAX);
  runner::expect_lt(-1, 0u);
  runner::expect_le(2, 2L);
  runner::expect_gt("b", std::string_view("a"));
  runner::expect_ge(2.5, 2);
  runner::expect_contains("hello", "ell");
  // One look after all seven calls is enough, since a failure in whichever call would have left a
  // first failure here.
  EXPECT_EQ(state_->close_result().first_failure, std::nullopt);
  EXPECT_EQ(capture_->take(), "");
}

}  // namespace
