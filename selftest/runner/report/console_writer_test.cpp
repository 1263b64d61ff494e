/*
 * Feeds hand-made results to the console writers and text helpers and compares the text that comes
 * out, mostly byte for byte. A writer gets its calls in the order of a run: the start, each
 * result, then the end with the tally. The tests fill in the tally themselves, and the closing
 * summary shows its counts and time. Output goes to a string, and colour changes become readable
 * markers, so that a colour in the wrong place shows up as a text difference.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "runner/report/console_text.hpp"
#include "runner/report/pretty.hpp"
#include "runner/report/terse.hpp"

namespace {

using runner::Duration;
using runner::FinishedTest;
using runner::RunTally;
using runner::StringSink;
using runner::TestEntry;
using runner::TestResult;

// Records the set/reset calls as visible markers.
class MarkerDevice final : public runner::ColorDevice {
 public:
  // In the expected texts below, 2 surrounds "ok", 3 "ignored" and 1 "FAILED".
  void set_color(runner::OutputSink& out, unsigned color) override {
    out.write("<" + std::to_string(color) + ">");
  }
  void reset(runner::OutputSink& out) override { out.write("</>"); }
};

// These entries carry only a name; the outcome is passed separately, so kPass can also stand for a
// test that ran out of time.
const TestEntry kPass{.name = "pass"};
const TestEntry kFail{.name = "fail"};

// The record the runner hands over for one test.
FinishedTest finished(const TestEntry& entry, TestResult result,
                      std::optional<Duration> exec_time = {}, std::string output = {}) {
  // The first field is 0 in every record, even where one tally holds several.
  return {0, entry, std::move(result), exec_time, std::move(output)};
}

// 175 is twice 87 plus one: markers follow results 87 and 174, and the last dot stays on an open
// line. The 200 comes from begin_run, as the tally stays empty.
TEST(TerseWriter, WritesAProgressMarkerAfter87ShortResults) {
  StringSink out;
  runner::TerseWriter writer(out, nullptr, {});
  RunTally tally;
  writer.begin_run(200, std::nullopt);
  for (int i = 0; i < 175; ++i) writer.test_finished(finished(kPass, TestResult::passed()), tally);
  const std::string expected = "\nrunning 200 tests\n" + std::string(87, '.') + " 87/200\n" +
                               std::string(87, '.') + " 174/200\n" + ".";
  EXPECT_EQ(out.text, expected);
}

// The first failure finds no open line, so no marker precedes it. The second comes after ".i",
// which is closed with " 3/4": three results were in before it, the earlier failure included. The
// message "x" does not appear on the line.
TEST(TerseWriter, AFailureEndsTheLineOfDotsWithAMarker) {
  StringSink out;
  runner::TerseWriter writer(out, nullptr, {});
  RunTally tally;
  writer.begin_run(4, std::nullopt);
  writer.test_finished(finished(kFail, TestResult::failed()), tally);
  writer.test_finished(finished(kPass, TestResult::passed()), tally);
  writer.test_finished(finished(kPass, TestResult::ignored()), tally);
  writer.test_finished(finished(kFail, TestResult::failed_with_message("x")), tally);
  EXPECT_EQ(out.text, "\nrunning 4 tests\nfail --- FAILED\n.i 3/4\nfail --- FAILED\n");
}

TEST(TerseWriter, NamesTheSoleIgnoredTestsMessage) {
  StringSink out;
  runner::TerseWriter writer(out, nullptr, {});
  const TestEntry skipped{.name = "skipped", .ignore = true, .ignore_message = "slow"};
  RunTally tally;
  tally.total = 1;
  writer.begin_run(1, std::nullopt);
  writer.test_finished(finished(skipped, TestResult::ignored()), tally);
  tally.ignored = 1;
  tally.finished.push_back(finished(skipped, TestResult::ignored()));
  // The summary rounds to two decimals, so 5 ms shows as 0.01s.
  tally.exec_time = std::chrono::milliseconds(5);
  EXPECT_TRUE(writer.end_run(tally));
  EXPECT_EQ(out.text,
            "\nrunning 1 test\ni\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 "
            "filtered out; finished in 0.01s\n\ntest: skipped, ignore_message: slow\n\n");
}

// A skip's reason takes the place of a declared message.
TEST(TerseWriter, NamesTheSoleSkippedTestsReason) {
  StringSink out;
  runner::TerseWriter writer(out, nullptr, {});
  const TestEntry declared{.name = "t", .ignore_message = "declared"};
  RunTally tally{.total = 1, .ignored = 1};
  // No result is handed to the writer itself; end_run finds the skip in the tally's record.
  tally.finished.push_back(finished(declared, TestResult::skipped("no tool")));
  writer.begin_run(1, std::nullopt);
  writer.end_run(tally);
  EXPECT_TRUE(out.text.ends_with("\ntest: t, ignore_message: no tool\n\n")) << out.text;
}

TEST(ResultsBlock, SectionsInListOrderAndNamesSortedByBytes) {
  StringSink out;
  const TestEntry b{.name = "b_second"}, upper{.name = "Z_upper"}, a{.name = "a_first"};
  // An empty output gets no section, but its test is still listed by name. "Z_upper" sorts first
  // because the byte of "Z" is lower than that of "a". The byte FF, invalid in UTF-8, is written
  // as U+FFFD, which is EF BF BD.
  runner::write_results_block(out, "failures",
                              {{b, "out of b\n"}, {upper, ""}, {a, "bad \xFF byte"}});
  EXPECT_EQ(out.text,
            "\nfailures:\n\n"
            "---- b_second stdout ----\nout of b\n\n"
            "---- a_first stdout ----\nbad \xEF\xBF\xBD byte\n"
            "\nfailures:\n    Z_upper\n    a_first\n    b_second\n");
}

// The console's blocks come from the run's record: each block its kinds of
// result, a failure's message as a note after its output.
TEST(ResultsBlock, TakesEachKindFromTheRecordWithTheNoteOfAMessage) {
  RunTally tally;
  const TestEntry slow{.name = "slow"}, quiet{.name = "quiet"};
  // One record of each kind that matters here: a pass, a failure with output and message, a test
  // over its time, and a failure with neither output nor message.
  tally.finished = {finished(kPass, TestResult::passed(), {}, "passed\n"),
                    finished(kFail, TestResult::failed_with_message("m \xFF"), {}, "out \xC3"),
                    finished(slow, TestResult::time_limit_exceeded(), {}, "late\n"),
                    finished(quiet, TestResult::failed())};
  StringSink out;
  // "slow" is missing from this block because exceeding the time limit is not a plain failure. The
  // output of "fail" has no final newline, so the note follows on the same line.
  runner::write_results_block(out, "failures", runner::results_of(tally, runner::is_plain_failure));
  EXPECT_EQ(out.text,
            "\nfailures:\n\n"
            "---- fail stdout ----\nout \xEF\xBF\xBDnote: m \xEF\xBF\xBD\n"
            "\nfailures:\n    fail\n    quiet\n");
  StringSink successes;
  // A newline is added after each output, so "passed\n", which already ends in one, leaves a blank
  // line.
  runner::write_results_block(successes, "successes",
                              runner::results_of(tally, runner::is_success));
  EXPECT_EQ(successes.text,
            "\nsuccesses:\n\n---- pass stdout ----\npassed\n\n\nsuccesses:\n    pass\n");
  const auto over_time = runner::results_of(tally, runner::is_over_time);
  ASSERT_EQ(over_time.size(), 1u);
  EXPECT_EQ(over_time.front().entry.name, "slow");
}

TEST(ResultsBlock, WithoutOutputsOnlyTheNames) {
  StringSink out;
  // The title still appears twice, once for the empty part with outputs and once for the names.
  runner::write_results_block(out, "failures", {{kFail, ""}});
  EXPECT_EQ(out.text, "\nfailures:\n\nfailures:\n    fail\n");
}

TEST(PrettyWriter, ColoursOnlyTheResultWordsAndTheSummary) {
  StringSink out;
  runner::PrettyWriter writer(out, std::make_unique<MarkerDevice>(), {});
  RunTally tally;
  // The second argument is the shuffle seed, which the heading shows; std::nullopt leaves it out.
  writer.begin_run(2, 7);
  writer.test_started(kPass);
  writer.test_finished(finished(kPass, TestResult::passed()), tally);
  const TestEntry ignored{.name = "ign", .ignore = true, .ignore_message = "later"};
  writer.test_started(ignored);
  writer.test_finished(finished(ignored, TestResult::ignored()), tally);
  const TestEntry skipping{.name = "skip", .ignore_message = "declared"};
  writer.test_started(skipping);
  writer.test_finished(finished(skipping, TestResult::skipped("no tool")), tally);
  tally.passed = 1;
  // The declared ignore and the skip at run time share one count in the summary.
  tally.ignored = 2;
  tally.exec_time = std::chrono::milliseconds(1234);
  EXPECT_TRUE(writer.end_run(tally));
  EXPECT_EQ(out.text,
            "\nrunning 2 tests (shuffle seed: 7)\n"
            "test pass ... <2>ok</>\n"
            "test ign ... <3>ignored, later</>\n"
            "test skip ... <3>ignored, no tool</>\n"
            "\ntest result: <2>ok</>. 1 passed; 0 failed; 2 ignored; 0 measured; 0 filtered out; "
            "finished in 1.23s\n\n");
}

TEST(PrettyWriter, TimeSuffixIsColouredByTheLimitsItReaches) {
  using std::chrono::milliseconds;
  runner::TimingOptions timing;  // unit: warn 50 ms, critical 100 ms
  StringSink out;
  // With `parallel` set, the result call writes the whole line, name included, with no
  // test_started before it.
  runner::PrettyWriter writer(out, std::make_unique<MarkerDevice>(),
                              {.report_time = true, .parallel = true, .timing = timing});
  RunTally tally;
  writer.test_finished(finished(kPass, TestResult::passed(), milliseconds(10)), tally);
  // Exactly 50 ms already counts as reaching the warning limit, while the 10 ms above stay
  // uncoloured.
  writer.test_finished(finished(kPass, TestResult::passed(), milliseconds(50)), tally);
  writer.test_finished(finished(kPass, TestResult::time_limit_exceeded(), milliseconds(512)),
                       tally);
  // Not every angle bracket is a marker: <0.010s> is the writer's own text, in seconds with three
  // decimals. The space before a coloured time lies inside the colour.
  EXPECT_EQ(out.text,
            "test pass ... <2>ok</> <0.010s>\n"
            "test pass ... <2>ok</><3> <0.050s></>\n"
            "test pass ... <1>FAILED (time limit exceeded)</><1> <0.512s></>\n");
}

TEST(PrettyWriter, ListsWithCountsAndThePluralRule) {
  StringSink out;
  runner::PrettyWriter writer(out, nullptr, {});
  writer.begin_listing();
  writer.list_entry(kPass, "test");
  // The first count is the tests. Only 1 takes the singular; 0 is plural, as the second listing
  // shows.
  writer.end_listing({1, 0, 0});
  EXPECT_EQ(out.text, "pass: test\n\n1 test, 0 benchmarks\n");
  StringSink empty;
  runner::PrettyWriter empty_writer(empty, nullptr, {});
  empty_writer.end_listing({0, 0, 0});
  EXPECT_EQ(empty.text, "0 tests, 0 benchmarks\n");
}

// The notice names its interval in whole seconds: 60 in an ordinary run.
TEST(SlowTestLine, NamesTheIntervalInWholeSeconds) {
  EXPECT_EQ(runner::slow_test_line(kPass, std::chrono::seconds(60)),
            "test pass has been running for over 60 seconds\n");
  // The fraction is dropped: 90.5 seconds are shown as 90.
  EXPECT_EQ(runner::slow_test_line(kPass, std::chrono::milliseconds(90500)),
            "test pass has been running for over 90 seconds\n");
}

// Both writers take the interval from the call, here 60 and 5, and give the notice a line of its
// own.
TEST(ConsoleWriters, WriteTheSlowTestNoticeWithTheInterval) {
  StringSink pretty_out;
  runner::PrettyWriter pretty(pretty_out, nullptr, {.parallel = true});
  pretty.test_slow(kPass, std::chrono::seconds(60));
  StringSink terse_out;
  runner::TerseWriter terse(terse_out, nullptr, {});
  terse.test_slow(kFail, std::chrono::seconds(5));
  EXPECT_EQ(pretty_out.text, "test pass has been running for over 60 seconds\n");
  EXPECT_EQ(terse_out.text, "test fail has been running for over 5 seconds\n");
}

TEST(TestLinePrefix, NamesTheModeUnlessIgnored) {
  const runner::ExpectedFailure any{runner::ExpectedFailure::Kind::AnyFailure};
  EXPECT_EQ(runner::test_line_prefix({.name = "t"}), "test t ... ");
  EXPECT_EQ(runner::test_line_prefix({.name = "t", .expected_failure = any}),
            "test t - should panic ... ");
  EXPECT_EQ(runner::test_line_prefix({.name = "t", .compile_fail = true}),
            "test t - compile fail ... ");
  EXPECT_EQ(runner::test_line_prefix({.name = "t", .no_run = true}), "test t - compile ... ");
  // The ignore flag wins: the expected failure is set here too, yet the prefix does not mention
  // it.
  EXPECT_EQ(runner::test_line_prefix({.name = "t", .ignore = true, .expected_failure = any}),
            "test t ... ");
}

TEST(ResultLogLine, OneLinePerResultKind) {
  const TestEntry with_message{.name = "t", .ignore_message = "why"};
  const TestEntry plain{.name = "t"};
  EXPECT_EQ(runner::result_log_line(plain, TestResult::passed(), {}), "ok t\n");
  EXPECT_EQ(runner::result_log_line(plain, TestResult::failed(), {}), "failed t\n");
  // The message stands between the result word and the name.
  EXPECT_EQ(runner::result_log_line(plain, TestResult::failed_with_message("m"), {}),
            "failed: m t\n");
  EXPECT_EQ(runner::result_log_line(with_message, TestResult::ignored(), {}), "ignored: why t\n");
  EXPECT_EQ(runner::result_log_line(plain, TestResult::ignored(), {}), "ignored t\n");
  // The skip's reason replaces the declared "why".
  EXPECT_EQ(runner::result_log_line(with_message, TestResult::skipped("no tool"), {}),
            "ignored: no tool t\n");
  // The time is appended only when one is given; the calls above pass {} and get none.
  EXPECT_EQ(runner::result_log_line(plain, TestResult::time_limit_exceeded(),
                                    std::chrono::milliseconds(1250)),
            "failed (time limit exceeded) t <1.250s>\n");
}

}  // namespace
