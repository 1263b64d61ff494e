// The runner end to end: the sample program run with a scrubbed environment,
// its standard output, standard error and status checked together.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "process/spawn.hpp"
#include "runner/base/file.hpp"
#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/helpers/sanitizer_build.hpp"

namespace {

using selftest::mask_volatile;

using Env = std::map<std::string, std::string>;

// Every entry of `extra` is assigned over the clean environment, so on a shared name the value
// from the test wins. The result carries both streams unmasked. Callers that compare volatile
// parts such as thread ids, locations or times pass the text through `mask_volatile` first.
process::Result run_sample(const std::vector<std::string>& args, const Env& extra = {}) {
  Env env = selftest::clean_environment();
  for (const auto& [k, v] : extra) env[k] = v;
  return selftest::run_program(RUNNER_SAMPLE_EXE, args, env);
}

// Goes with `-Z unstable-options`: each run here that passes that option also sets this variable.
// Tests that need a second variable beside it, or keep their cases in a table, spell it out
// themselves.
const Env kPreview{{"QOR_TEST_PREVIEW", "1"}};

// The number of tests the sample registers, from its own listing.
int sample_size() {
  // The quiet listing writes one line per test and no closing count, so its newlines are the
  // number of tests. The static makes the child process run once, on first use, and later calls
  // reuse the number.
  static const int size = [] {
    const auto listing = run_sample({"--list", "-q"});
    return static_cast<int>(std::count(listing.out.begin(), listing.out.end(), '\n'));
  }();
  return size;
}

// The "filtered out" count of a run that selects `selected` tests.
std::string filtered_out(int selected) {
  // `selected` counts what the filters let through, including tests then ignored or never reached.
  // With a sample of 40 tests, a filter matching 4 gives "36".
  return std::to_string(sample_size() - selected);
}

// The summary line of a run that selects `selected` tests, none measured:
// `counts` is its verdict and counts up to the ignored tests.
std::string summary_line(const std::string& counts, int selected) {
  // The `{secs}` mark is what masking puts in place of the duration, so the result matches only
  // masked output. For a sample of 40, "ok. 3 passed; 0 failed; 0 ignored" with 3 selected ends in
  // "; 0 measured; 37 filtered out; finished in {secs}s".
  return "test result: " + counts + "; 0 measured; " + filtered_out(selected) +
         " filtered out; finished in {secs}s\n";
}

// Everything a `layout_` run writes after its result lines. The pretty and the terse test share
// it, so a change to the failure sections has to hold for both styles. The backtrace note belongs
// here because `layout_d_fails` is the only failure of such a run.
std::string layout_failures() {
  return "\n"
         "failures:\n"
         "\n"
         "---- layout_d_fails stdout ----\n"
         "\n"
         "thread 'layout_d_fails' ({tid}) panicked at {location}:\n"
         "the check failed\n"
         "and said so on two lines\n"
         "note: run with `QOR_BACKTRACE=1` environment variable to display a backtrace\n"
         "\n"
         "\n"
         "failures:\n"
         "    layout_d_fails\n"
         "\n" +
         summary_line("FAILED. 3 passed; 1 failed; 0 ignored", 4) + "\n";
}

// The opening of a serial pretty run. The parallel check uses it twice more: `result_lines` takes
// the four expected lines from it, and its length is the offset at which the failure sections
// begin.
constexpr const char* kLayoutLines =
    "\n"
    "running 4 tests\n"
    "test layout_a_passes ... ok\n"
    "test layout_b_passes ... ok\n"
    "test layout_c_passes ... ok\n"
    "test layout_d_fails ... FAILED\n";

// The lines of the four results, in the order written.
std::vector<std::string> result_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // `rfind` with position 0 tests only the start of the line. The header, the "----
    // layout_d_fails stdout ----" title and the "test result:" line therefore stay out.
    if (line.rfind("test layout_", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(RunnerEndToEnd, PrettyFailingRunHasTheReferenceLayout) {
  // One thread fixes the order of the results, so the whole output can be compared as a single
  // text.
  const auto serial = run_sample({"layout_", "--test-threads", "1"});
  EXPECT_EQ(mask_volatile(serial.out), std::string(kLayoutLines) + layout_failures());
  EXPECT_EQ(serial.err, "");
  EXPECT_EQ(serial.status.code, 101);

  // In parallel the result lines come in completion order; the rest is fixed.
  const auto parallel = run_sample({"layout_", "--test-threads", "4"});
  // Sorting removes the completion order. The expected lines need no sorting, since they already
  // run from a to d.
  auto lines = result_lines(parallel.out);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, result_lines(kLayoutLines));
  const std::string masked = mask_volatile(parallel.out);
  // 17 is the leading newline plus the 16 characters of "running 4 tests" and its line end.
  EXPECT_EQ(masked.substr(0, 17), "\nrunning 4 tests\n");
  // The four result lines add up to the same length in whatever order they come, so the failure
  // sections start at the same offset as in a serial run. Output shorter than that makes `substr`
  // throw, which also fails the test.
  EXPECT_EQ(masked.substr(std::string(kLayoutLines).size()), layout_failures());
  EXPECT_EQ(parallel.status.code, 101);
}

TEST(RunnerEndToEnd, TerseFailingRunHasTheReferenceLayout) {
  const auto r = run_sample({"layout_", "--test-threads", "1", "-q"});
  // The three passes write three dots. The failure then closes that row with " 3/4" and gets a
  // line of its own with its name. From there on the text is the same as in the pretty style.
  EXPECT_EQ(
      mask_volatile(r.out),
      std::string("\nrunning 4 tests\n... 3/4\nlayout_d_fails --- FAILED\n") + layout_failures());
  EXPECT_EQ(r.status.code, 101);
}

TEST(RunnerEndToEnd, PassingRunsEndWithStatusZero) {
  // A filter matches any part of a name: "_passes" selects `layout_a_passes`, `layout_b_passes`
  // and `layout_c_passes`, hence 3 selected below.
  const auto pretty = run_sample({"_passes", "--test-threads", "1"});
  EXPECT_EQ(
      mask_volatile(pretty.out),
      "\nrunning 3 tests\n"
      "test layout_a_passes ... ok\ntest layout_b_passes ... ok\ntest layout_c_passes ... ok\n"
      "\n" +
          summary_line("ok. 3 passed; 0 failed; 0 ignored", 3) + "\n");
  EXPECT_EQ(pretty.status.code, 0);

  // No thread count is needed here, because three dots look the same in any completion order.
  const auto terse = run_sample({"_passes", "--quiet"});
  EXPECT_EQ(
      mask_volatile(terse.out),
      "\nrunning 3 tests\n...\n" + summary_line("ok. 3 passed; 0 failed; 0 ignored", 3) + "\n");
  EXPECT_EQ(terse.status.code, 0);
}

TEST(RunnerEndToEnd, AFilterMatchingNothingRunsNothingAndSucceeds) {
  const auto r = run_sample({"no_such_test"});
  // With 0 selected, the filtered-out count equals the whole size of the sample. An empty
  // selection still gives the verdict "ok".
  EXPECT_EQ(mask_volatile(r.out),
            "\nrunning 0 tests\n\n" + summary_line("ok. 0 passed; 0 failed; 0 ignored", 0) + "\n");
  EXPECT_EQ(r.status.code, 0);
}

TEST(RunnerEndToEnd, ExpectedFailuresAreJudgedAndNotedInTheirSections) {
  // Five tests match: two abort as expected and three fail, each for a different reason. The test
  // looks for the telling fragments rather than for the full output.
  const auto r = run_sample({"expect_abort_", "--test-threads", "1"});
  const std::string out = mask_volatile(r.out);
  EXPECT_NE(out.find("test expect_abort_any_aborts - should panic ... ok\n"), std::string::npos);
  EXPECT_NE(out.find("test expect_abort_text_aborts_with_it - should panic ... ok\n"),
            std::string::npos);
  // The body returned without aborting. The match stops at the colon after the path, so the line
  // inside the sample program may move without breaking it.
  EXPECT_NE(
      out.find("---- expect_abort_any_returns stdout ----\n"
               "note: test did not panic as expected at selftest/programs/sample_program.cpp:"),
      std::string::npos)
      << out;
  // The abort happened, but its message "boom: the expected abort" does not contain "bang". The
  // section shows the failure text first and the judgement after it.
  EXPECT_NE(out.find("boom: the expected abort\n"
                     "note: panic did not contain expected string\n"
                     "      panic message: \"boom: the expected abort\"\n"
                     " expected substring: \"bang\"\n"),
            std::string::npos)
      << out;
  // The body threw an `int`, so there is no message to search for "boom"; the note names the type
  // instead.
  EXPECT_NE(out.find("note: expected panic with string value,\n"
                     " found non-string value: `int`\n"
                     "     expected substring: \"boom\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("test result: FAILED. 2 passed; 3 failed;"), std::string::npos);
  EXPECT_EQ(r.status.code, 101);
}

TEST(RunnerEndToEnd, CapturedOutputKeepsBothStreamsInWritingOrder) {
  const auto r = run_sample({"prints_"});
  const std::string out = mask_volatile(r.out);
  // The four lines go alternately to standard output and standard error, apart from the last,
  // which is a log line. Finding them in sequence shows that one capture holds both streams; two
  // separate buffers would group them by stream.
  EXPECT_NE(out.find("---- prints_interleaved_then_fails stdout ----\n"
                     "out 1\nerr 2\nout 3\nlog 4\n\n"
                     "thread 'prints_interleaved_then_fails' ({tid}) panicked at {location}:\n"
                     "failed after printing\n"),
            std::string::npos)
      << out;
  // Text from a thread that the body started lands in the section of the test that started it.
  EXPECT_NE(out.find("---- prints_from_thread stdout ----\nfrom a thread the body started\n"),
            std::string::npos)
      << out;
  // The needle includes " stdout" so that it cannot match the section of
  // `prints_interleaved_then_fails`, which shares the start of the name.
  EXPECT_EQ(out.find("---- prints_interleaved stdout"), std::string::npos)
      << "a passing test's output is shown only on request";
  EXPECT_EQ(r.err, "") << "nothing escapes the capture";
}

TEST(RunnerEndToEnd, ShowOutputAddsASuccessesBlock) {
  // Without `--exact` the name would also select `prints_interleaved_then_fails`, and the run
  // would fail.
  const auto r = run_sample({"--exact", "prints_interleaved", "--show-output"});
  EXPECT_EQ(mask_volatile(r.out),
            "\nrunning 1 test\ntest prints_interleaved ... ok\n"
            "\nsuccesses:\n\n---- prints_interleaved stdout ----\nout 1\nerr 2\nout 3\nlog 4\n\n"
            "\nsuccesses:\n    prints_interleaved\n"
            "\n" +
                summary_line("ok. 1 passed; 0 failed; 0 ignored", 1) + "\n");
}

TEST(RunnerEndToEnd, WithoutCaptureTheBodiesWriteStraightThrough) {
  // Capture is turned off once by the flag and once by the variable, never by both, so each way is
  // shown to work alone. The empty environment marks the round that uses the flag.
  for (const Env& env : {Env{}, Env{{"QOR_TEST_NOCAPTURE", "1"}}}) {
    const bool flag = env.empty();
    std::vector<std::string> args{"prints_interleaved_then_fails"};
    if (flag) args.push_back("--no-capture");
    const auto r = run_sample(args, env);
    const std::string out = mask_volatile(r.out);
    // The two lines are adjacent because "err 2" went to the other stream.
    EXPECT_NE(out.find("out 1\nout 3\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("---- "), std::string::npos) << "no captured output to show";
    // With no captured text the first "failures:" block is empty, and the second still lists the
    // name.
    EXPECT_NE(out.find("\nfailures:\n\nfailures:\n    prints_interleaved_then_fails\n"),
              std::string::npos)
        << out;
    // The failure text is written straight to standard error too, after the lines the body wrote
    // there. The comparison is exact, so stray runner output on this stream would fail it.
    EXPECT_EQ(mask_volatile(r.err),
              "err 2\nlog 4\n\nthread 'prints_interleaved_then_fails' ({tid}) panicked at "
              "{location}:\nfailed after printing\n"
              "note: run with `QOR_BACKTRACE=1` environment variable to display a backtrace\n");
    EXPECT_EQ(r.status.code, 101);
  }
}

TEST(RunnerEndToEnd, OnlyTheFirstFailureOfTheProcessCarriesTheBacktraceNote) {
  // One thread keeps it settled which failure is first: `throws_an_int` comes before
  // `throws_runtime_error`.
  const auto r = run_sample({"throws_", "--test-threads", "1"});
  const std::string out = mask_volatile(r.out);
  EXPECT_NE(out.find("---- throws_an_int stdout ----\n\nthread 'throws_an_int' ({tid}) panicked "
                     "at {location}:\ntest body threw a non-standard exception of type `int`\n"
                     "note: run with `QOR_BACKTRACE=1`"),
            std::string::npos)
      << out;
  // The blank line directly after the message proves that no note follows the second failure.
  EXPECT_NE(out.find("---- throws_runtime_error stdout ----\n\nthread 'throws_runtime_error' "
                     "({tid}) panicked at {location}:\na standard exception\n\n"),
            std::string::npos)
      << out;
  // Backquotes are written in pairs around types and commands, so an odd count means that one was
  // cut off or left open.
  EXPECT_EQ(std::count(out.begin(), out.end(), '`') % 2, 0);
}

// The "file:line" of the failed check, from the failure text's header.
std::string failed_check_line(const std::string& out) {
  // The greedy part gives back only what the trailing column needs: "panicked at a/b.cpp:12:5:"
  // yields "a/b.cpp:12". The input has to be raw output, since masking replaces the location with
  // `{location}`. The fallback text matches no real place, so later checks fail with a readable
  // value.
  static const std::regex header(R"(panicked at ([^\n]*):\d+:\n)");
  std::smatch match;
  return std::regex_search(out, match, header) ? match[1].str() : "<no failure text>";
}

TEST(RunnerEndToEnd, ShortBacktraceNamesTheFailingBodyAndItsLine) {
  const auto r = run_sample({"--exact", "layout_d_fails"}, {{"QOR_BACKTRACE", "1"}});
  const std::string place = failed_check_line(r.out);
  // Only the start is compared, which leaves the line number free. It also shows that the path is
  // relative to the project.
  EXPECT_EQ(place.rfind("selftest/programs/sample_program.cpp:", 0), 0u) << r.out;
  // The place from the failure header has to turn up again under frame 0, so the trace and the
  // header must agree on the line. The frame gives no column.
  EXPECT_NE(r.out.find("and said so on two lines\n"
                       "stack backtrace:\n"
                       "  0: (anonymous namespace)::layout_d_fails()\n"
                       "             at " +
                       place +
                       "\n"
                       "note: Some details are omitted, run with `QOR_BACKTRACE=full` for a "
                       "verbose backtrace.\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("runner::"), std::string::npos) << "the runner's frames are left out";
  // This looks for the hint to turn backtraces on. The closing note about omitted details contains
  // "run with" too, but not directly after "note: ", so it does not match.
  EXPECT_EQ(r.out.find("note: run with"), std::string::npos);
}

TEST(RunnerEndToEnd, FullBacktraceListsEveryFrameWithItsAddress) {
  const auto r = run_sample({"--exact", "layout_d_fails"}, {{"QOR_BACKTRACE", "full"}});
  const std::string place = failed_check_line(r.out);
  const auto start = r.out.find("stack backtrace:\n");
  // An assertion that ends the test, because the `substr` below would throw on `npos`.
  ASSERT_NE(start, std::string::npos) << r.out;
  // The trace reaches to the first blank line. If there is none, the length becomes very large and
  // `substr` stops at the end of the output.
  const std::string trace = r.out.substr(start, r.out.find("\n\n", start) - start);
  // The frame's number is left open, because the full style also lists the runner's own frames,
  // such as `runner::fail`.
  static const std::regex body_frame(
      R"(\n  \d+: 0x[0-9a-f]+ - \(anonymous namespace\)::layout_d_fails\(\)\n +at )");
  EXPECT_TRUE(std::regex_search(trace, body_frame)) << trace;
  EXPECT_NE(trace.find("at " + place + "\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" - runner::fail("), std::string::npos) << trace;
  EXPECT_NE(trace.find("at runner/"), std::string::npos) << "runner paths are project-relative";
  EXPECT_EQ(trace.find("note: Some details"), std::string::npos);
}

TEST(RunnerEndToEnd, AFailedCheckOnASpawnedThreadFailsOnlyItsTest) {
  const auto r = run_sample({"spawned_thread_fails_check", "layout_a_passes"});
  const std::string out = mask_volatile(r.out);
  EXPECT_NE(out.find("test spawned_thread_fails_check ... FAILED\n"), std::string::npos) << out;
  EXPECT_NE(out.find("test layout_a_passes ... ok\n"), std::string::npos) << out;
  // The helper thread has no name, so the header says `<unnamed>`, yet the text is filed under the
  // test that started the thread.
  EXPECT_NE(out.find("---- spawned_thread_fails_check stdout ----\n"
                     "\nthread '<unnamed>' ({tid}) panicked at {location}:\nchecked on a helper\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("test result: FAILED. 1 passed; 1 failed; 0 ignored;"), std::string::npos)
      << out;
  EXPECT_EQ(r.err, "") << "a failure before the body returned is not late";
  EXPECT_EQ(r.status.code, 101);
}

// The helper of the first test fails once the second test runs: the first
// still counts as passed, its failure text names it on standard error, and
// the run fails. Uncaptured, the text is on standard error already.
TEST(RunnerEndToEnd, AFailureOnASpawnedThreadAfterTheReportFailsTheRun) {
  const std::string text =
      "thread '<unnamed>' ({tid}) panicked at {location}:\n"
      "checked on a helper after its test was reported\n"
      "note: run with `QOR_BACKTRACE=1` environment variable to display a backtrace\n";
  // Starts with a newline so that the message begins on a fresh line of standard error. What
  // follows the common part depends on the capture: a colon and the text, or a pointer to the text
  // above.
  const std::string late =
      "\ntest spawned_late_a_returns_first failed after its result was reported, on a thread "
      "it spawned";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"spawned_late_", "--test-threads", "1"}, late + ":\n" + text},
      {{"spawned_late_", "--test-threads", "1", "--no-capture"},
       "\n" + text + late + " (its failure text is above)\n"},
  };
  for (const Case& c : cases) {
    const auto r = run_sample(c.args);
    const std::string out = mask_volatile(r.out);
    EXPECT_NE(out.find("test spawned_late_a_returns_first ... ok\n"), std::string::npos) << out;
    // The summary says "ok" while the status below is 101. Both are intended: the late failure
    // shows only on standard error and in the status, so neither check can stand in for the other.
    EXPECT_NE(out.find(summary_line("ok. 2 passed; 0 failed; 0 ignored", 2)), std::string::npos)
        << out;
    EXPECT_EQ(mask_volatile(r.err), c.err);
    EXPECT_EQ(r.status.code, 101);
  }
}

TEST(RunnerEndToEnd, ABodyThatEndsItsThreadKeepsWhatItPrinted) {
  // Ending the thread counts as a failure of the test, not as a return. That is why its output
  // gets a section without `--show-output` and the status is 101.
  const auto r = run_sample({"--exact", "exits_own_thread_after_writing"});
  EXPECT_NE(r.out.find("---- exits_own_thread_after_writing stdout ----\n"
                       "written before the thread ended\n"
                       "note: the test's thread ended before its body returned\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status.code, 101);
}

TEST(RunnerEndToEnd, EachTestStartsWithCleanStandardStreams) {
  // One thread makes the tests follow one another, so a state left on the streams by one would
  // reach the next. `--show-output` is needed because passing tests otherwise keep their output
  // hidden.
  const auto r = run_sample({"stream_", "--test-threads", "1", "--show-output"});
  const std::string out = mask_volatile(r.out);
  EXPECT_NE(out.find("---- stream_b_writes_text stdout ----\nwritten after a broken stream\n"),
            std::string::npos)
      << out;
  // A stream left in hexadecimal would print 255 as "ff".
  EXPECT_NE(out.find("---- stream_d_writes_number stdout ----\n255\n"), std::string::npos) << out;
  EXPECT_EQ(r.status.code, 0);
}

TEST(RunnerEndToEnd, WaitingForASharedLockIsNotTheTestsTime) {
  // Each holds the lock for 0.3 s; the one that waits would take 0.6 s.
  const auto r =
      run_sample({"-Z", "unstable-options", "--ensure-time", "--test-threads", "2", "env_lock_"},
                 {{"QOR_TEST_PREVIEW", "1"}, {"QOR_TEST_TIME_UNIT", "400,500"}});
  // Two threads let both tests start together, so one has to wait for the other's lock. With the
  // limits read as milliseconds, 0.3 s stays below 400 and 500, while a counted wait would make
  // 0.6 s and fail the test under `--ensure-time`.
  const std::string out = mask_volatile(r.out);
  EXPECT_NE(out.find("test env_lock_a_holds ... ok <{time}s>\n"), std::string::npos) << out;
  EXPECT_NE(out.find("test env_lock_b_holds ... ok <{time}s>\n"), std::string::npos) << out;
  EXPECT_EQ(r.status.code, 0);
}

TEST(RunnerEndToEnd, ATinyStackSizeIsRaisedToOneThatWorks) {
  // Both values are valid numbers, so neither stops the run while the settings are read.
  // Backtraces are switched on so that the failing test also has to produce a trace on its raised
  // stack.
  for (const char* size : {"1", "16384"}) {
    const auto r = run_sample({"layout_"}, {{"QOR_MIN_STACK", size}, {"QOR_BACKTRACE", "1"}});
    // Running out of stack would kill the process by a signal, so this is checked apart from the
    // exit code.
    EXPECT_EQ(r.status.signal, 0) << size;
    EXPECT_EQ(r.status.code, 101) << size;
    EXPECT_NE(r.out.find("  0: (anonymous namespace)::layout_d_fails()\n"), std::string::npos)
        << size << r.out;
    EXPECT_NE(r.out.find("test result: FAILED. 3 passed; 1 failed;"), std::string::npos) << size;
  }
}

using selftest::kAddressSanitizer;

// Why the sample cannot run without /proc here (a mount namespace of its own
// is refused), or nothing.
std::optional<std::string> no_proc_refusal() {
  if (kAddressSanitizer) return "AddressSanitizer's leak check needs /proc";
  // Tries the same namespace and mount as `run_sample_without_proc`, so a system that refuses them
  // leads to a skip with its error text, not to a failure. `-r` maps the user to root inside the
  // new namespace, which permits the mount, and `-m` keeps the mount away from the rest of the
  // system.
  const auto probe = selftest::run_program("/usr/bin/unshare",
                                           {"-r", "-m", "sh", "-c", "mount -t tmpfs none /proc"},
                                           selftest::clean_environment());
  if (!probe.status.success()) return "no mount namespace here: " + probe.err;
  return std::nullopt;
}

// Runs the sample where /proc shows nothing, in a mount namespace of its own.
process::Result run_sample_without_proc(const std::vector<std::string>& args,
                                        const Env& extra = {}) {
  // The shell receives the sample's path as `$0` and the arguments as `$@`, so they need no
  // quoting of their own. The two `test` calls stop the chain if `/proc` still shows the process.
  // `exec` replaces the shell, so the status is the sample's own.
  std::vector<std::string> all{"-r",
                               "-m",
                               "sh",
                               "-c",
                               "mount -t tmpfs none /proc && test ! -e /proc/self/cmdline && test "
                               "! -e /proc/self/exe && exec \"$0\" \"$@\"",
                               RUNNER_SAMPLE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  Env env = selftest::clean_environment();
  for (const auto& [k, v] : extra) env[k] = v;
  return selftest::run_program("/usr/bin/unshare", all, env);
}

TEST(RunnerEndToEnd, WithoutProcTheCommandLineComesFromMain) {
  if (const auto refusal = no_proc_refusal()) GTEST_SKIP() << *refusal;
  const auto r = run_sample_without_proc({"--list", "layout_a"});
  // The exact text proves that both arguments arrived: without `--list` the test would run, and
  // without the filter more names would appear.
  EXPECT_EQ(r.out, "layout_a_passes: test\n\n1 test, 0 benchmarks\n") << r.err;
  EXPECT_EQ(r.status.code, 0);
}

// The frames are named from the program's file, found without /proc too.
TEST(RunnerEndToEnd, WithoutProcBacktracesNameTheirFrames) {
  if (const auto refusal = no_proc_refusal()) GTEST_SKIP() << *refusal;
  const auto brief =
      run_sample_without_proc({"--exact", "layout_d_fails"}, {{"QOR_BACKTRACE", "1"}});
  EXPECT_NE(brief.out.find("and said so on two lines\n"
                           "stack backtrace:\n"
                           "  0: (anonymous namespace)::layout_d_fails()\n"
                           "             at " +
                           failed_check_line(brief.out) + "\n"),
            std::string::npos)
      << brief.out << brief.err;
  const auto full =
      run_sample_without_proc({"--exact", "layout_d_fails"}, {{"QOR_BACKTRACE", "full"}});
  EXPECT_NE(full.out.find(" - runner::fail("), std::string::npos) << full.out;
  EXPECT_NE(full.out.find(" - (anonymous namespace)::layout_d_fails()\n"), std::string::npos)
      << full.out;
  // In the full style each frame has to be named, not only the two looked for above.
  EXPECT_EQ(full.out.find("<unknown>"), std::string::npos) << full.out;
}

// A program without symbols or debug information: the trace says why its
// frames have no names instead of standing empty.
TEST(RunnerEndToEnd, ABacktraceThatCannotNameFramesSaysWhy) {
  // The process id keeps test programs that run at the same time from sharing one file.
  const std::filesystem::path stripped = std::filesystem::temp_directory_path() /
                                         ("runner_sample_stripped." + std::to_string(::getpid()));
  // `$0` is the sample and `$1` the copy to write, so the original keeps its symbols for the other
  // tests.
  const auto strip = selftest::run_program(
      "/bin/sh", {"-c", "strip -o \"$1\" \"$0\"", RUNNER_SAMPLE_EXE, stripped.string()},
      selftest::clean_environment());
  if (!strip.status.success()) GTEST_SKIP() << "cannot strip a copy of the sample: " << strip.err;
  for (const char* style : {"1", "full"}) {
    // The environment is built by hand because `run_sample` starts the unstripped program.
    Env env = selftest::clean_environment();
    env["QOR_BACKTRACE"] = style;
    const auto r = selftest::run_program(stripped.string(), {"--exact", "layout_d_fails"}, env);
    EXPECT_EQ(r.status.code, 101) << style;
    EXPECT_NE(r.out.find("stack backtrace:\nnote: some frames cannot be named: "),
              std::string::npos)
        << style << r.out;
  }
  std::filesystem::remove(stripped);
}

// One row for the two tests of numeric variables. `stops` means that the run ends while reading
// its settings: nothing on standard output and one failure text from thread `main` on standard
// error. Otherwise standard error must stay empty.
struct WorkerVariableCase {
  std::string value;
  std::vector<std::string> args;
  int status;
  bool stops;
};

TEST(RunnerEndToEnd, WorkerCountVariableMustBeAPositiveInteger) {
  // A variable set to the empty string is refused like any other bad value, not treated as unset.
  // A leading plus sign is accepted. In the last two rows "x" does no harm, because
  // `--test-threads` or `--list` makes the value unnecessary.
  const WorkerVariableCase cases[] = {
      {"0", {"_passes"}, 101, true},
      {"-1", {"_passes"}, 101, true},
      {"x", {"_passes"}, 101, true},
      {"", {"_passes"}, 101, true},
      {"+2", {"_passes"}, 0, false},
      {"3", {"_passes"}, 0, false},
      {"x", {"_passes", "--test-threads", "2"}, 0, false},  // not read at all
      {"x", {"--list"}, 0, false},                          // a listing never reads it
  };
  for (const auto& c : cases) {
    const auto r = run_sample(c.args, {{"QOR_TEST_THREADS", c.value}});
    EXPECT_EQ(r.status.code, c.status) << c.value;
    if (c.stops) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(mask_volatile(r.err),
                "\nthread 'main' ({tid}) panicked at {location}:\nQOR_TEST_THREADS is `" + c.value +
                    "`, should be a positive integer.\n" +
                    "note: run with `QOR_BACKTRACE=1` environment variable to display a "
                    "backtrace\n");
    } else {
      EXPECT_EQ(r.err, "") << c.value;
    }
  }
}

// A malformed setting stops the run while the settings are read; its failure
// text already follows QOR_BACKTRACE.
TEST(RunnerEndToEnd, AStopWhileReadingTheSettingsFollowsTheBacktraceVariable) {
  for (const char* variable : {"QOR_TEST_THREADS", "QOR_MIN_STACK"}) {
    SCOPED_TRACE(variable);
    const auto traced = run_sample({"_passes"}, {{variable, "x"}, {"QOR_BACKTRACE", "1"}});
    EXPECT_EQ(traced.status.code, 101);
    // The part that the messages for both variables share: one goes on with "positive integer",
    // the other with "number of bytes".
    EXPECT_NE(traced.err.find("`, should be a "), std::string::npos) << traced.err;
    EXPECT_NE(traced.err.find("stack backtrace:\n"), std::string::npos) << traced.err;
    EXPECT_EQ(traced.err.find("note: run with `QOR_BACKTRACE=1`"), std::string::npos) << traced.err;
    // The value "0" counts as off: no trace is written and the hint to turn it on appears.
    const auto noted = run_sample({"_passes"}, {{variable, "x"}, {"QOR_BACKTRACE", "0"}});
    EXPECT_EQ(noted.err.find("stack backtrace:"), std::string::npos) << noted.err;
    EXPECT_NE(noted.err.find("note: run with `QOR_BACKTRACE=1`"), std::string::npos) << noted.err;
  }
}

TEST(RunnerEndToEnd, StackSizeVariableMustBeANumberOfBytes) {
  // The value must be digits with at most a leading plus: a unit such as "64k" or a leading space
  // is refused. 18446744073709551616 is 2 to the power of 64, one more than a 64-bit unsigned
  // number can hold, so it is refused rather than wrapped round to 0.
  const WorkerVariableCase cases[] = {
      {"x", {"_passes"}, 101, true},      {"", {"_passes"}, 101, true},
      {"-1", {"_passes"}, 101, true},     {"64k", {"_passes"}, 101, true},
      {" 65536", {"_passes"}, 101, true}, {"18446744073709551616", {"_passes"}, 101, true},
      {"65536", {"_passes"}, 0, false},   {"+4194304", {"_passes"}, 0, false},
      {"x", {"--list"}, 0, false},  // a listing starts no test thread
  };
  for (const auto& c : cases) {
    const auto r = run_sample(c.args, {{"QOR_MIN_STACK", c.value}});
    EXPECT_EQ(r.status.code, c.status) << c.value;
    if (c.stops) {
      EXPECT_EQ(r.out, "") << c.value;
      EXPECT_EQ(mask_volatile(r.err),
                "\nthread 'main' ({tid}) panicked at {location}:\nQOR_MIN_STACK is `" + c.value +
                    "`, should be a number of bytes.\n" +
                    "note: run with `QOR_BACKTRACE=1` environment variable to display a "
                    "backtrace\n");
    } else {
      EXPECT_EQ(r.err, "") << c.value;
      // A listing and a run have different proofs of success, so the first argument picks the text
      // to look for.
      EXPECT_NE(r.out.find(c.args[0] == "--list" ? "layout_a_passes: test\n"
                                                 : "test result: ok. 3 passed;"),
                std::string::npos)
          << c.value << r.out;
    }
  }
}

TEST(RunnerEndToEnd, SerialRunsWriteThePrefixBeforeTheBodyRuns) {
  const auto r =
      run_sample({"--no-capture", "--test-threads", "1", "--exact", "prints_interleaved"});
  // The body's "out 1" stands on the same line as the prefix, which is possible only if the prefix
  // was written first. "ok" then follows the body's last line. The lines for standard error are
  // not in this stream.
  EXPECT_EQ(mask_volatile(r.out),
            "\nrunning 1 test\ntest prints_interleaved ... out 1\nout 3\nok\n"
            "\n" +
                summary_line("ok. 1 passed; 0 failed; 0 ignored", 1) + "\n");
}

TEST(RunnerEndToEnd, IgnoredTestsAreReportedWithTheirMessage) {
  const auto r = run_sample({"ignored_", "--test-threads", "1"});
  EXPECT_EQ(mask_volatile(r.out),
            "\nrunning 2 tests\ntest ignored_plain ... ignored\n"
            "test ignored_with_message ... ignored, needs a network\n"
            "\n" +
                summary_line("ok. 0 passed; 0 failed; 2 ignored", 2) + "\n");
  // `--ignored` turns the selection round: the ignored tests now run, and `ignored_plain` passes.
  const auto only = run_sample({"--ignored", "--test-threads", "1", "ignored_"});
  EXPECT_NE(only.out.find("running 2 tests\ntest ignored_plain ... ok\n"), std::string::npos)
      << only.out;
  const auto terse = run_sample({"--exact", "ignored_with_message", "-q"});
  // The terse style has room only for an "i" per ignored test, so the message comes after the
  // summary.
  EXPECT_EQ(mask_volatile(terse.out),
            "\nrunning 1 test\ni\n" + summary_line("ok. 0 passed; 0 failed; 1 ignored", 1) +
                "\ntest: ignored_with_message, ignore_message: needs a network\n\n");
}

TEST(RunnerEndToEnd, BenchWithoutTestRunsNoBody) {
  const auto r = run_sample({"layout_d", "--bench"});
  // The body of `layout_d_fails` fails whenever it runs, so "ignored" together with status 0 shows
  // that it was not called.
  EXPECT_NE(r.out.find("test layout_d_fails ... ignored\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status.code, 0);
}

TEST(RunnerEndToEnd, FailFastStopsAtTheFirstFailure) {
  // One thread makes `expect_abort_any_returns` finish before `layout_a_passes` could start; with
  // more threads both might already be running.
  const auto r = run_sample({"-Z", "unstable-options", "--fail-fast", "--test-threads", "1",
                             "expect_abort_any_returns", "layout_a_passes"},
                            kPreview);
  const std::string out = mask_volatile(r.out);
  EXPECT_EQ(out.find("layout_a_passes"), std::string::npos) << out;
  // Two tests were selected though the counts add up to only 1. The test that was never reached is
  // not added to the filtered-out number.
  EXPECT_NE(out.find(summary_line("FAILED. 0 passed; 1 failed; 0 ignored", 2)), std::string::npos)
      << out;
  EXPECT_EQ(r.status.code, 101);
}

// Returns the names in the order of their result lines. The summary also begins with "test " but
// has no " ... ", so it is left out. In "test layout_a_passes ... ok" the separator is at 20, and
// 20 - 5 = 15 characters from position 5 are the name.
std::vector<std::string> test_order(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("test ", 0) == 0 && line.find(" ... ") != std::string::npos) {
      names.push_back(line.substr(5, line.find(" ... ") - 5));
    }
  }
  return names;
}

TEST(RunnerEndToEnd, TheSameShuffleSeedGivesTheSameOrder) {
  // A test is selected if either filter matches: three names with "_passes" and two with
  // "ignored_" make the 5 expected below.
  const std::vector<std::string> args{"-Z",      "unstable-options", "--shuffle-seed",
                                      "42",      "--test-threads",   "1",
                                      "_passes", "ignored_"};
  const auto first = run_sample(args, kPreview);
  const auto second = run_sample(args, kPreview);
  EXPECT_NE(first.out.find("\nrunning 5 tests (shuffle seed: 42)\n"), std::string::npos);
  const auto order = test_order(first.out);
  EXPECT_EQ(order.size(), 5u);
  EXPECT_EQ(order, test_order(second.out));
  // Sorting a copy shows that shuffling neither lost nor repeated a test, without tying the check
  // to one particular order.
  auto sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted,
            (std::vector<std::string>{"ignored_plain", "ignored_with_message", "layout_a_passes",
                                      "layout_b_passes", "layout_c_passes"}));

  // Without a given seed the number is not known beforehand, so only the text before it is
  // compared.
  const auto clock_seeded =
      run_sample({"-Z", "unstable-options", "--shuffle", "_passes"}, kPreview);
  EXPECT_NE(clock_seeded.out.find("running 3 tests (shuffle seed: "), std::string::npos);
}

TEST(RunnerEndToEnd, EnsureTimeFailsATestAtItsCriticalTime) {
  const auto r = run_sample({"-Z", "unstable-options", "--ensure-time", "sleeps_past"}, kPreview);
  // The body itself passes and prints nothing, so the first block of failures is empty and the
  // second gives the name. The test fails by its time alone.
  EXPECT_EQ(mask_volatile(r.out),
            "\nrunning 1 test\ntest sleeps_past_unit_limit ... FAILED (time limit exceeded) "
            "<{time}s>\n"
            "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n"
            "    sleeps_past_unit_limit\n"
            "\n" +
                summary_line("FAILED. 0 passed; 1 failed; 0 ignored", 1) + "\n");
  EXPECT_EQ(r.status.code, 101);
  const auto reported =
      run_sample({"-Z", "unstable-options", "--report-time", "sleeps_past"}, kPreview);
  // The same test under `--report-time` shows its time but is not judged by it.
  EXPECT_NE(mask_volatile(reported.out).find("test sleeps_past_unit_limit ... ok <{time}s>\n"),
            std::string::npos);
  EXPECT_EQ(reported.status.code, 0);
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RunnerEndToEnd, LogFileHasOneLinePerResultOrListedEntry) {
  const std::string path = testing::TempDir() + "runner_e2e_log.txt";
  {
    // The inner block closes the stream, which writes the stale line to disk before the sample
    // starts. Its absence from the log below shows that the file is replaced, not appended to.
    std::ofstream stale(path);
    stale << "left over from an earlier run\n";
  }
  const auto r = run_sample({"--logfile", path, "--test-threads", "1", "ignored_", "layout_"});
  // The warning ends without a newline. When an error follows, its text therefore joins on
  // directly, as the log file tests further down expect.
  EXPECT_EQ(r.err, "warning: `--logfile` is deprecated");
  EXPECT_EQ(read_file(path),
            "ignored ignored_plain\nignored: needs a network ignored_with_message\n"
            "ok layout_a_passes\nok layout_b_passes\nok layout_c_passes\nfailed layout_d_fails\n");

  const auto listing = run_sample({"--logfile", path, "--list", "layout_a"});
  EXPECT_EQ(read_file(path), "test layout_a_passes\n");
  EXPECT_EQ(listing.out, "layout_a_passes: test\n\n1 test, 0 benchmarks\n");
  std::remove(path.c_str());
}

TEST(RunnerEndToEnd, ListingsNameTheSelectedTests) {
  const auto pretty = run_sample({"--list", "layout_"});
  EXPECT_EQ(pretty.out,
            "layout_a_passes: test\nlayout_b_passes: test\nlayout_c_passes: test\n"
            "layout_d_fails: test\n\n4 tests, 0 benchmarks\n");
  // The quiet listing drops the blank line and the count, which `sample_size` relies on when it
  // counts newlines.
  const auto terse = run_sample({"--list", "layout_", "-q"});
  EXPECT_EQ(terse.out,
            "layout_a_passes: test\nlayout_b_passes: test\nlayout_c_passes: test\n"
            "layout_d_fails: test\n");
  const auto none = run_sample({"--list", "nothing"});
  EXPECT_EQ(none.out, "0 tests, 0 benchmarks\n");
}

TEST(RunnerEndToEnd, AnUnwritableStandardOutputIsAnIoError) {
  for (const char* mode : {"--list", "--no-such-filter-is-a-run"}) {
    // `>&-` closes descriptor 1 before `exec` puts the sample in the shell's place, so the sample
    // starts without a standard output.
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" >&-", RUNNER_SAMPLE_EXE};
    // The second mode is only a label for the messages; that round passes `layout_a` as an
    // ordinary run.
    if (std::string(mode) == "--list")
      args.push_back("--list");
    else
      args.push_back("layout_a");
    const auto r = selftest::run_program("/bin/sh", args, selftest::clean_environment());
    EXPECT_EQ(r.status.code, 101) << mode;
    // A run reports the failure with the same words as a listing. Error 9 below is the system's
    // "Bad file descriptor".
    EXPECT_EQ(r.err.rfind("error: io error when listing tests: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(os error 9)\n"), std::string::npos) << r.err;
  }
}

// A log file opened while standard output is closed must not take its
// number: the report stays unwritten and the run fails as on any write error.
TEST(RunnerEndToEnd, AClosedStandardOutputIsNotTakenByTheLogFile) {
  struct Case {
    std::string mode;
    std::string report_text;  // what the report would have written first
  };
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("runner_closed_out." + std::to_string(::getpid()));
  for (const Case& c : {Case{"--list", "layout_a_passes: test"}, Case{"layout_a", "running 1"}}) {
    // Starting without the file means that whatever is read afterwards comes from this round.
    std::filesystem::remove(log);
    // An opened file gets the lowest free descriptor. With 1 closed, the log would become standard
    // output unless the program prevents it, and the report would end up in the log.
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" >&-", RUNNER_SAMPLE_EXE, "--logfile",
                                  log.string()};
    if (c.mode == "--list") args.push_back("--list");
    args.push_back("layout_a");
    const auto r = selftest::run_program("/bin/sh", args, selftest::clean_environment());
    EXPECT_EQ(r.status.code, 101) << c.mode;
    EXPECT_EQ(r.err,
              "warning: `--logfile` is deprecatederror: io error when listing tests: write: Bad "
              "file descriptor (os error 9)\n")
        << c.mode;
    std::ifstream file(log);
    const std::string logged{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(logged.find(c.report_text), std::string::npos) << c.mode << "\n" << logged;
    EXPECT_EQ(logged.find("layout_a_passes"), std::string::npos) << c.mode << "\n" << logged;
  }
  std::filesystem::remove(log);
}

TEST(RunnerEndToEnd, AnUnwritableLogFileIsAnIoError) {
  const auto r = run_sample({"--logfile", "/nonexistent-dir/log.txt", "layout_a"});
  EXPECT_EQ(r.status.code, 101);
  // The log is opened before the report begins, so a failure there leaves standard output empty.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "warning: `--logfile` is deprecatederror: io error when listing tests: open "
            "/nonexistent-dir/log.txt: No such file or directory (os error 2)\n");
}

TEST(RunnerEndToEnd, AnUncontainedAbortKeepsTheTestsOutput) {
  // The test is marked as ignored, so ordinary runs of the sample do not die from it; `--ignored`
  // is needed to reach it.
  const auto r = run_sample({"--ignored", "--exact", "terminates_after_printing"});
  // The process ends by the signal itself, not with the runner's status 101, yet the captured text
  // must still come out.
  EXPECT_EQ(r.status.signal, SIGABRT);
  EXPECT_NE(r.out.find("printed before the end\n"), std::string::npos) << r.out;
  EXPECT_NE(mask_volatile(r.err).find("thread 'terminates_after_printing' ({tid}) panicked at "
                                      "<unknown>:\nterminate called without an active exception\n"),
            std::string::npos)
      << r.err;
}

// Runs the sample with its standard output a pipe whose reading end is
// already closed.
process::Result run_into_closed_pipe(const std::vector<std::string>& args) {
  runner::Pipe output = runner::make_pipe();
  // Closed before the child exists, so there is no moment at which a write could find a reader.
  output.read_end.reset();
  runner::Pipe errors = runner::make_pipe();
  const std::string program = RUNNER_SAMPLE_EXE;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = process::spawn_process(
      {.program = program, .argv = argv, .environment = {}},
      {.in = -1, .out = output.write_end.get(), .err = errors.write_end.get()});
  output.write_end.reset();
  // The parent's copy of the writing end has to go, or `read_all` would never see the end of the
  // stream, even after the child has exited.
  errors.write_end.reset();
  // Reading comes before waiting: a child that fills the pipe would block, and a parent already
  // waiting for it would never empty the pipe.
  std::string err = runner::read_all(errors.read_end.get(), "read the sample's standard error");
  return {.status = process::exit_status(process::wait_for_exit(pid, program)),
          .err = std::move(err)};
}

TEST(RunnerEndToEnd, ABrokenPipeIsAnIoErrorNotADeathBySignal) {
  for (const auto& args : {std::vector<std::string>{"--list"}, std::vector<std::string>{"layout_a"},
                           std::vector<std::string>{"layout_a", "-q"}}) {
    const auto r = run_into_closed_pipe(args);
    // By default a write to a pipe without a reader kills the process with SIGPIPE. Signal 0 shows
    // that the sample got the write error instead and ended with the runner's own status.
    EXPECT_EQ(r.status.signal, 0) << args[0];
    EXPECT_EQ(r.status.code, 101) << args[0];
    EXPECT_EQ(r.err, "error: io error when listing tests: write: Broken pipe (os error 32)\n");
  }
}

// The sample leaves a mark when the runner calls the stop handlers: on every
// early end, and never on the ends of a run, listing or help that stopped
// nothing.
TEST(RunnerEndToEnd, StopHandlersRunWhenARunEndsEarlyAndOnlyThen) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    Env env;
    bool marked;
  };
  // The first three rows end early in different ways: by an abort, by a bad setting before any
  // test, and after the first failure. The others finish normally and must leave no mark.
  const std::vector<Case> cases{
      {"uncontained abort", {"--ignored", "--exact", "terminates_after_printing"}, {}, true},
      {"fatal stop", {"layout_a"}, {{"QOR_TEST_THREADS", "x"}}, true},
      {"fail-fast",
       {"-Z", "unstable-options", "--fail-fast", "layout_"},
       {{"QOR_TEST_PREVIEW", "1"}},
       true},
      {"passing run", {"layout_a"}, {}, false},
      {"listing", {"--list"}, {}, false},
      {"help", {"--help"}, {}, false},
  };
  const std::filesystem::path mark =
      std::filesystem::temp_directory_path() / ("runner_stop_mark." + std::to_string(::getpid()));
  for (const Case& c : cases) {
    // A mark left by the previous case would make an unmarked one look marked.
    std::filesystem::remove(mark);
    Env env = c.env;
    env["SAMPLE_STOP_MARK"] = mark.string();
    const auto r = run_sample(c.args, env);
    EXPECT_EQ(std::filesystem::exists(mark), c.marked) << c.label << "\n" << r.out << r.err;
  }
  std::filesystem::remove(mark);
}

}  // namespace
