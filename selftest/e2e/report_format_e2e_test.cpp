// The JSON event stream and the JUnit document end to end: the sample program
// and the integration test program run with the preview switch, their reports
// compared byte for byte (volatile fields masked) and read back by
// nlohmann-json and xmllint.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/run_program.hpp"

namespace {

using nlohmann::ordered_json;
using Env = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

// Runs `program` with the preview switch, the unstable options and `arguments`.
process::Result run_preview(const char* program, const std::vector<std::string>& arguments,
                            const Env& extra = {}) {
  Env env = selftest::clean_environment();
  env["QOR_TEST_PREVIEW"] = "1";
  // Applied after the preview switch, so a caller's variables win over everything set before them.
  for (const auto& [name, value] : extra) env[name] = value;
  std::vector<std::string> all = {"-Z", "unstable-options"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return selftest::run_program(program, all, env);
}

process::Result run_sample(const std::string& format, std::vector<std::string> arguments) {
  // The format goes in front of the caller's arguments, and run_preview puts its own before that:
  // {\"--list\"} in JSON is run as -Z unstable-options --format json --list.
  arguments.insert(arguments.begin(), {"--format", format});
  return run_preview(RUNNER_SAMPLE_EXE, arguments);
}

process::Result run_integration(const std::string& format,
                                std::vector<std::string> arguments = {}) {
  arguments.insert(arguments.begin(), {"--format", format});
  // The tool's path is handed over in QOR_BIN_EXE_mav, so the tests of the integration program do
  // not depend on a copy of the tool lying beside it.
  return run_preview(AUTO_PICK_INTEGRATION_EXE, arguments, {{"QOR_BIN_EXE_mav", MAV_EXE}});
}

// A run that wrote nothing to standard error and ended with `exit_code`.
testing::AssertionResult quiet_exit(const process::Result& result, int exit_code) {
  // Returning an AssertionResult lets EXPECT_TRUE show the actual exit code and the error text,
  // where a plain bool would only say that it was false.
  if (result.err.empty() && result.status.code == exit_code) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "exit code " << testing::PrintToString(result.status.code) << ", expected " << exit_code
         << "; standard error: " << result.err;
}

// Durations, thread ids and source locations vary from run to run; the rest
// of a report is fixed.
std::string masked(const std::string& report) {
  return selftest::mask_report_times(report);
}

// ------------------------------------------------------------ JSON lines --

std::vector<std::string> lines_of(const std::string& text) {
  // Line feeds are dropped, so a last line without one looks the same as a last line with one.
  // Whoever cares about the final line feed must look at the text itself, as parsed_stream does.
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The members an event may carry, in their order; "?" marks an optional one.
Names member_order(const ordered_json& line) {
  // The first match wins, so the order of the tests matters: the named suite events must come
  // before the general suite case, which stands for the closing line whether it says ok or failed.
  // A missing type or event reads as empty and falls through to the last return, where the
  // comparison in parsed_stream then fails.
  const std::string type = line.value("type", "");
  const std::string event = line.value("event", "");
  if (type == "suite" && event == "started")
    return {"type", "event", "test_count", "?shuffle_seed"};
  if (type == "suite" && event == "discovery") return {"type", "event"};
  if (type == "suite" && event == "completed") {
    return {"type", "event", "tests", "benchmarks", "total", "ignored"};
  }
  if (type == "suite") {
    return {"type",    "event",    "passed",       "failed",
            "ignored", "measured", "filtered_out", "exec_time"};
  }
  if (type == "bench") return {"type", "name", "median", "deviation", "?mib_per_second"};
  // The started event of a suite has already returned above, so here it can only be that of a
  // test.
  if (event == "started" || event == "timeout") return {"type", "event", "name"};
  if (event == "discovered") {
    return {"type",        "event",      "name",      "ignore",   "ignore_message",
            "source_path", "start_line", "start_col", "end_line", "end_col"};
  }
  // The result of a single test, the one event with the name before the event. The test_type
  // member of a listing made with QOR_LIST_TEST_TYPE=1 appears nowhere here, so such a listing
  // cannot go through parsed_stream.
  return {"type", "name", "event", "?exec_time", "?stdout", "?message", "?reason"};
}

// Parses every line of a JSON stream, which must end with a line feed, and
// checks that each is one object with its members in order.
std::vector<ordered_json> parsed_stream(const std::string& out) {
  // GoogleTest's fatal assertions need a function returning void, so the checks here record their
  // failure and go on. Callers that index into the result must first assert its size.
  EXPECT_FALSE(out.empty()) << "no JSON lines to check";
  EXPECT_TRUE(out.empty() || out.back() == '\n') << "the last line has no line feed";
  std::vector<ordered_json> objects;
  for (const std::string& line : lines_of(out)) {
    // With exceptions off, malformed text gives a discarded value, which is not an object either.
    // One branch thus reports both broken JSON and valid JSON of another kind.
    ordered_json object = ordered_json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) {
      ADD_FAILURE() << "not a JSON object: " << line;
      // A bad line is left out of the result, so the objects after it move up by one and no longer
      // match the line numbers.
      continue;
    }
    Names expected;
    for (const std::string& name : member_order(object)) {
      // An optional member is expected only if the object has it, but then in its proper place. A
      // start line with a seed must read type, event, test_count, shuffle_seed; without the seed
      // the first three are the whole list. Unknown members and missing required ones fail the
      // comparison.
      if (!name.starts_with('?')) {
        expected.push_back(name);
      } else if (object.contains(name.substr(1))) {
        expected.push_back(name.substr(1));
      }
    }
    Names actual;
    // This yields the order in which the members were written only because ordered_json keeps it;
    // the default json type would sort the keys and hide a wrong order.
    for (const auto& member : object.items()) actual.push_back(member.key());
    EXPECT_EQ(actual, expected) << line;
    objects.push_back(std::move(object));
  }
  return objects;
}

// The number of tests the sample registers, from its JSON listing.
int sample_size() {
  // The listing is run once, on the first call, and its total is kept for the rest of the process.
  // An empty stream or a missing total gives -1, which SampleRunsInBothFormats rules out before it
  // builds its cases.
  static const int size = [] {
    const auto objects = parsed_stream(run_sample("json", {"--list"}).out);
    return objects.empty() ? -1 : objects.back().value("total", -1);
  }();
  return size;
}

std::string filtered_out(int selected) {
  // The count is derived so that adding a test to the sample does not break the expectations: with
  // 30 registered tests and 2 selected it is 28. It is text because suite_ended pastes it into the
  // line.
  return std::to_string(sample_size() - selected);
}

// ----------------------------------------------------------- JSON events --

// The lines of a JSON stream, each ended by a line feed.
std::string json_lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string suite_started(int test_count) {
  // Leaves no room for a shuffle seed; the shuffled run spells out its first line itself.
  return R"({ "type": "suite", "event": "started", "test_count": )" + std::to_string(test_count) +
         " }";
}

std::string test_started(const std::string& name) {
  return R"({ "type": "test", "event": "started", "name": ")" + name + "\" }";
}

// A test's result; `members` follow the event, each with its leading comma.
std::string test_ended(const std::string& name, const std::string& event,
                       const std::string& members = "") {
  // The name comes before the event here and after it in test_started, as member_order demands.
  // For a test x that passes the line is { \"type\": \"test\", \"name\": \"x\", \"event\": \"ok\"
  // }.
  return R"({ "type": "test", "name": ")" + name + R"(", "event": ")" + event + "\"" + members +
         " }";
}

// The suite's last line for a run with no ignored or measured tests.
std::string listing_completed(std::size_t tests, int ignored) {
  // Benchmarks are fixed at 0, so the total is the number of tests. Ignored tests are part of that
  // number and are counted once more on their own.
  return R"({ "type": "suite", "event": "completed", "tests": )" + std::to_string(tests) +
         R"(, "benchmarks": 0, "total": )" + std::to_string(tests) + R"(, "ignored": )" +
         std::to_string(ignored) + " }";
}

std::string suite_ended(const std::string& event, int passed, int failed,
                        const std::string& filtered) {
  // Fits only runs that select no ignored test, since that count is fixed at 0. The duration is
  // written as the mask {secs}, so the real line must go through masked before it is compared.
  return R"({ "type": "suite", "event": ")" + event + R"(", "passed": )" + std::to_string(passed) +
         R"(, "failed": )" + std::to_string(failed) +
         R"(, "ignored": 0, "measured": 0, "filtered_out": )" + filtered +
         R"(, "exec_time": {secs} })";
}

// -------------------------------------------------------------- XML text --

// Runs xmllint with `arguments` on `document` given on standard input.
process::Result run_xmllint(const std::vector<std::string>& arguments,
                            const std::string& document) {
  std::vector<std::string> all = arguments;
  // The dash makes xmllint read standard input and comes last, after the options.
  all.push_back("-");
  return selftest::run_program(XMLLINT_EXE, all, selftest::clean_environment(), document);
}

// A JUnit document is one line of well-formed XML.
void expect_well_formed(const std::string& document) {
  // Fatal only for this helper: the calling test carries on. It also guards the next check,
  // because for an empty document both find and size() - 1 give the largest size_t and would
  // compare equal.
  ASSERT_FALSE(document.empty()) << "no document to check";
  // The first line feed must be the last character, so this rejects a document with a line feed
  // inside it and one with none at the end.
  EXPECT_EQ(document.find('\n'), document.size() - 1) << "not one line: " << document;
  const process::Result check = run_xmllint({"--noout"}, document);
  EXPECT_EQ(check.status.code, 0) << check.err << "\nin: " << document;
  EXPECT_EQ(check.err, "");
}

// The string value of an XPath expression over `document`.
std::string xpath_string(const std::string& document, const std::string& expression) {
  // string() turns any result into text: count(//testcase) comes back as \"4\", and a node set
  // gives the value of its first node, or nothing if it is empty.
  const process::Result result = run_xmllint({"--xpath", "string(" + expression + ")"}, document);
  EXPECT_EQ(result.status.code, 0) << result.err;
  // xmllint ends what it prints with a line feed.
  EXPECT_TRUE(result.out.ends_with('\n')) << result.out;
  // Exactly one line feed is cut off, the one xmllint added. Line feeds that belong to the value
  // stay, which the hostile output test relies on.
  return result.out.substr(0, result.out.size() - 1);
}

// The values of every time attribute, unmasked.
std::vector<std::string> times_of(const std::string& document) {
  // Must be given the raw document, as masking would replace the values. The leading space keeps
  // the pattern from matching the tail of a longer attribute name.
  static const std::regex time(R"re( time="([^"]*)")re");
  std::vector<std::string> times;
  for (auto it = std::sregex_iterator(document.begin(), document.end(), time);
       it != std::sregex_iterator(); ++it) {
    times.push_back((*it)[1]);
  }
  return times;
}

std::string junit_document(int failures, int tests, int skipped, const std::string& test_cases) {
  // The number of errors is fixed at 0, so a test that panics has to be counted under failures.
  // The test cases are pasted in as they are: with masked times for the sample, and empty when a
  // caller has taken them out.
  return R"(<?xml version="1.0" encoding="UTF-8"?><testsuites>)"
         R"(<testsuite name="test" package="test" id="0" errors="0" failures=")" +
         std::to_string(failures) + R"(" tests=")" + std::to_string(tests) + R"(" skipped=")" +
         std::to_string(skipped) + R"(" >)" + test_cases +
         "<system-out/><system-err/></testsuite></testsuites>\n";
}

// ------------------------------------------------------- sample program --

const std::string kNote =
    "note: run with `QOR_BACKTRACE=1` environment variable to display a backtrace";

// The captured output of prints_interleaved_then_fails, as JSON text.
const std::string kInterleavedThenFailsJson =
    R"(out 1\nerr 2\nout 3\nlog 4\n\nthread 'prints_interleaved_then_fails' ({tid}) )"
    R"(panicked at {location}:\nfailed after printing\n)" +
    kNote + R"(\n)";

// The same as character-data sections.
const std::string kInterleavedThenFailsXml =
    "<![CDATA[out 1]]>&#xA;<![CDATA[err 2]]>&#xA;<![CDATA[out 3]]>&#xA;<![CDATA[log 4]]>&#xA;"
    "&#xA;<![CDATA[thread 'prints_interleaved_then_fails' ({tid}) panicked at {location}:]]>"
    "&#xA;<![CDATA[failed after printing]]>&#xA;<![CDATA[" +
    kNote + "]]>&#xA;<![CDATA[]]>";

// The two expected texts are in masked form, so they cannot show whether a time was measured. The
// timed flag carries that instead, and the test applies it to the raw document.
struct ReportCase {
  const char* what;
  std::vector<std::string> arguments;
  int exit_code;
  bool timed;  // whether per-test times are measured
  std::string json;
  std::string junit;
};

// A silent pass and a failure with output, one after the other; `timed`: with
// their times reported, which only adds the JSON exec_time members.
ReportCase pass_then_fail(bool timed) {
  // One thread makes the first test end before the second starts, which fixes the order of the
  // lines below.
  std::vector<std::string> arguments = {"--test-threads", "1", "layout_a_passes",
                                        "prints_interleaved_then_fails"};
  if (timed) arguments.insert(arguments.begin(), "--report-time");
  // Empty when untimed, so both variants share the same JSON text. The JUnit text needs no such
  // switch, because a time attribute is there either way and is masked to {secs}.
  const std::string exec_time = timed ? R"(, "exec_time": {secs})" : "";
  return {timed ? "times reported" : "a silent pass and a failure with output",
          arguments,
          101,
          timed,
          json_lines({suite_started(2), test_started("layout_a_passes"),
                      test_ended("layout_a_passes", "ok", exec_time),
                      test_started("prints_interleaved_then_fails"),
                      test_ended("prints_interleaved_then_fails", "failed",
                                 exec_time + R"(, "stdout": ")" + kInterleavedThenFailsJson + "\""),
                      suite_ended("failed", 1, 1, filtered_out(2))}),
          junit_document(
              1, 2, 0,
              R"(<testcase classname="unit" name="layout_a_passes" time="{secs}"/>)"
              R"(<testcase classname="unit" name="prints_interleaved_then_fails" time="{secs}">)"
              R"(<failure type="assert"/><system-out>)" +
                  kInterleavedThenFailsXml + "</system-out></testcase>")};
}

// The cases refer to the sample's size, known only once it has run.
std::vector<ReportCase> report_cases() {
  // The timed flag follows from the arguments: --ensure-time measures the tests just as
  // --report-time does, so the case that exceeds its limit is timed too and expects an exec_time
  // member.
  return {
      pass_then_fail(false),
      {"the output of a pass only on request",
       {"--exact", "prints_interleaved"},
       0,
       false,
       json_lines({suite_started(1), test_started("prints_interleaved"),
                   test_ended("prints_interleaved", "ok"),
                   suite_ended("ok", 1, 0, filtered_out(1))}),
       junit_document(0, 1, 0,
                      R"(<testcase classname="unit" name="prints_interleaved" time="{secs}"/>)")},
      {"the output of a pass shown",
       {"--show-output", "--exact", "prints_interleaved"},
       0,
       false,
       json_lines(
           {suite_started(1), test_started("prints_interleaved"),
            test_ended("prints_interleaved", "ok", R"(, "stdout": "out 1\nerr 2\nout 3\nlog 4\n")"),
            suite_ended("ok", 1, 0, filtered_out(1))}),
       junit_document(
           0, 1, 0,
           R"(<testcase classname="unit" name="prints_interleaved" time="{secs}"><system-out>)"
           "<![CDATA[out 1]]>&#xA;<![CDATA[err 2]]>&#xA;<![CDATA[out 3]]>&#xA;<![CDATA[log 4]]>"
           "&#xA;<![CDATA[]]></system-out></testcase>")},
      pass_then_fail(true),
      {"a unit test past its critical time",
       {"--ensure-time", "--exact", "sleeps_past_unit_limit"},
       101,
       true,
       json_lines({suite_started(1), test_started("sleeps_past_unit_limit"),
                   test_ended("sleeps_past_unit_limit", "failed",
                              R"(, "exec_time": {secs}, "reason": "time limit exceeded")"),
                   suite_ended("failed", 0, 1, filtered_out(1))}),
       junit_document(1, 1, 0,
                      R"(<testcase classname="unit" name="sleeps_past_unit_limit" time="{secs}">)"
                      R"(<failure type="timeout"/></testcase>)")},
      {"a filter that selects nothing",
       {"no_such_test"},
       0,
       false,
       json_lines({suite_started(0), suite_ended("ok", 0, 0, filtered_out(0))}),
       junit_document(0, 0, 0, "")},
  };
}

TEST(ReportFormatEndToEnd, SampleRunsInBothFormats) {
  // Comes before report_cases, which computes every filtered_out count from this size. With -1 all
  // the cases would fail for a reason hard to read from their output.
  ASSERT_GT(sample_size(), 0);
  for (const ReportCase& c : report_cases()) {
    SCOPED_TRACE(c.what);
    const process::Result json = run_sample("json", c.arguments);
    EXPECT_EQ(masked(json.out), c.json);
    EXPECT_TRUE(quiet_exit(json, c.exit_code));
    // The text already matches; this call adds the checks on the raw stream, and its returned
    // objects are not needed.
    parsed_stream(json.out);

    const process::Result junit = run_sample("junit", c.arguments);
    EXPECT_EQ(masked(junit.out), c.junit);
    EXPECT_TRUE(quiet_exit(junit, c.exit_code));
    expect_well_formed(junit.out);
    // An unmeasured time is written 0; a measured one never is.
    for (const std::string& time : times_of(junit.out)) {
      // The equality works in both directions: an untimed run must write exactly 0 for each test,
      // and a timed one must write something else. The run that selects nothing has no times, so
      // nothing is compared.
      EXPECT_EQ(time == "0", !c.timed) << junit.out;
    }
  }
}

TEST(ReportFormatEndToEnd, ShuffledRunNamesItsSeedFirst) {
  const process::Result json = run_sample("json", {"--shuffle-seed", "42", "layout_"});
  const auto objects = parsed_stream(json.out);
  // Ten lines are the start of the suite, a start and a result for each of the four tests, and the
  // end of the suite.
  ASSERT_EQ(objects.size(), 10u) << json.out;
  EXPECT_EQ(lines_of(json.out).front(),
            R"({ "type": "suite", "event": "started", "test_count": 4, "shuffle_seed": 42 })");
  // The first and last lines are compared because they do not depend on the shuffled order. Of the
  // four selected tests three pass and one fails.
  EXPECT_EQ(masked(lines_of(json.out).back()), suite_ended("failed", 3, 1, filtered_out(4)));

  const process::Result junit = run_sample("junit", {"--shuffle-seed", "42", "layout_"});
  expect_well_formed(junit.out);
  EXPECT_EQ(xpath_string(junit.out, "count(//testcase)"), "4");
  EXPECT_EQ(xpath_string(junit.out, "//testsuite/@failures"), "1");
}

// A run stopped at its first failure leaves tests unreported, which the
// suite must not count: serially only the first test is reported; in
// parallel the tests still running (0.3 s each) are abandoned.
TEST(ReportFormatEndToEnd, FailFastJunitCountsOnlyTheTestCasesWritten) {
  // The first test selected fails, so the run stops there. The two layout tests were selected but
  // never reported, and counting them would make tests 3 instead of 1.
  const process::Result serial =
      run_sample("junit", {"--fail-fast", "--test-threads", "1", "expect_abort_any_returns",
                           "layout_a_passes", "layout_b_passes"});
  expect_well_formed(serial.out);
  EXPECT_EQ(xpath_string(serial.out, "//testsuite/@tests"), "1") << serial.out;
  EXPECT_EQ(xpath_string(serial.out, "//testsuite/@failures"), "1") << serial.out;
  EXPECT_EQ(xpath_string(serial.out, "//testsuite/@skipped"), "0") << serial.out;
  EXPECT_EQ(xpath_string(serial.out, "count(//testcase)"), "1") << serial.out;
  EXPECT_EQ(xpath_string(serial.out, "//testcase/@name"), "expect_abort_any_returns");
  EXPECT_TRUE(quiet_exit(serial, 101));

  const process::Result parallel = run_sample(
      "junit", {"--fail-fast", "--test-threads", "4", "expect_abort_any_returns", "env_lock_"});
  expect_well_formed(parallel.out);
  // How many of the env_lock_ tests get reported before the run stops is a matter of timing, so
  // the attribute is compared with the number of test cases in the same document and not with a
  // constant.
  EXPECT_EQ(xpath_string(parallel.out, "//testsuite/@tests"),
            xpath_string(parallel.out, "count(//testcase)"))
      << parallel.out;
  EXPECT_EQ(xpath_string(parallel.out, "//testsuite/@failures"), "1") << parallel.out;
  EXPECT_TRUE(quiet_exit(parallel, 101));
}

// Every byte of the output that the hostile test printed, as its reader must
// get it back: invalid UTF-8 reads as U+FFFD.
const std::string kHostileDecoded =
    "quote \" backslash \\ tab \t cr \r crlf \r\n"
    "controls \x01 \x0b \x1b[0m del \x7f\n"
    "markup ]]> <?xml x?> <![CDATA[\n"
    "invalid \xef\xbf\xbd \xef\xbf\xbd end \xc3\xa9\n";

// Follows the decoded output directly in both formats. The leading line feed is the blank line
// before the panic message, and the names in braces are the masks for the thread id and the source
// location.
const std::string kHostilePanic =
    "\nthread 'prints_hostile_bytes_then_fails' ({tid}) panicked at {location}:\n"
    "failed after printing hostile bytes\n" +
    kNote + "\n";

TEST(ReportFormatEndToEnd, HostileOutputSurvivesTheJsonStream) {
  const process::Result json = run_sample("json", {"--exact", "prints_hostile_bytes_then_fails"});
  const auto objects = parsed_stream(json.out);
  // The four objects are the start of the suite, the start of the test, its result and the end of
  // the suite, so the captured output is in the third, at index 2.
  ASSERT_EQ(objects.size(), 4u) << json.out;
  EXPECT_EQ(objects[2].value("name", ""), "prints_hostile_bytes_then_fails");
  // The parser has already undone the escapes, so this compares the bytes a reader gets and not
  // the way they were written. Masking is applied after decoding.
  EXPECT_EQ(masked(objects[2].value("stdout", "")), kHostileDecoded + kHostilePanic);
}

// XML cannot carry the controls 0x01, 0x0B and 0x1B: they read back as U+FFFD.
// Everything else, carriage returns and a printed section opener included,
// reads back as printed.
TEST(ReportFormatEndToEnd, HostileOutputSurvivesTheJunitDocument) {
  const process::Result junit = run_sample("junit", {"--exact", "prints_hostile_bytes_then_fails"});
  expect_well_formed(junit.out);
  std::string expected = kHostileDecoded;
  // Each of the three controls occurs once in the decoded text, so one replacement apiece is
  // enough; a second occurrence would be left as it is. The single byte becomes the three bytes of
  // U+FFFD. DEL, 0x7F, is allowed in XML and stays.
  for (const char control : {'\x01', '\x0b', '\x1b'}) {
    expected.replace(expected.find(control), 1, "\xef\xbf\xbd");
  }
  EXPECT_EQ(masked(xpath_string(
                junit.out, R"(//testcase[@name="prints_hostile_bytes_then_fails"]/system-out)")),
            expected + kHostilePanic);
}

// ----------------------------------------------------------------- listing --

// The tests of the integration program, in registry order.
const Names kIntegrationTests = {
    "coexists_with_lumenfold_reorientation_on_clear", "emits_auto_pick_on_clean_startup",
    "rejects_silently_when_handoff_child", "rejects_tessel_wrapper_agent_type"};

std::string read_file(const std::string& path) {
  // A file that cannot be opened gives an empty string and no error, which is why the callers
  // assert that the source is not empty before they search it.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The 1-based line and column of `name` where QOR_TEST declares it.
std::pair<int, int> definition_position(const std::string& source, const std::string& name) {
  const std::string macro = "QOR_TEST(";
  const std::vector<std::string> lines = lines_of(source);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The character after the name must close the macro or start its next argument, so a search
    // for layout_a does not stop at layout_a_passes. The macro and the name must stand on the same
    // line to be found.
    for (const char* end : {")", ","}) {
      const std::size_t at = lines[i].find(macro + name + end);
      if (at != std::string::npos) {
        // Both numbers are turned from 0-based to 1-based. For a declaration at the very start of
        // a line, the nine characters of the macro and its parenthesis put the name in column 10.
        return {static_cast<int>(i + 1), static_cast<int>(at + macro.size() + 1)};
      }
    }
  }
  return {0, 0};
}

TEST(ReportFormatEndToEnd, IntegrationListingNamesTrueSourcePositions) {
  const process::Result listing = run_integration("json", {"--list"});
  EXPECT_TRUE(quiet_exit(listing, 0));
  const auto objects = parsed_stream(listing.out);
  // The discovery line, four tests and the completed line.
  ASSERT_EQ(objects.size(), 6u) << listing.out;
  EXPECT_EQ(lines_of(listing.out).front(), R"({ "type": "suite", "event": "discovery" })");
  EXPECT_EQ(lines_of(listing.out).back(), listing_completed(4, 0));

  const std::string source = read_file(PROJECT_SOURCE_ROOT "/tests/auto_pick_integration.cpp");
  ASSERT_FALSE(source.empty());
  for (std::size_t i = 0; i < kIntegrationTests.size(); ++i) {
    const std::string& name = kIntegrationTests[i];
    // The position is looked up in the source at run time, so moving a test within its file does
    // not break the expectation.
    const auto [line, col] = definition_position(source, name);
    ASSERT_GT(line, 0) << name << " is not defined in the source";
    // The end column is one past the last character: a name of 33 characters starting in column 10
    // ends in column 43.
    const std::string expected =
        R"({ "type": "test", "event": "discovered", "name": ")" + name +
        R"(", "ignore": false, "ignore_message": "", "source_path": "tests/auto_pick_integration.cpp", "start_line": )" +
        std::to_string(line) + R"(, "start_col": )" + std::to_string(col) + R"(, "end_line": )" +
        std::to_string(line) + R"(, "end_col": )" +
        std::to_string(col + static_cast<int>(name.size())) + " }";
    // The offset of one skips the discovery line. The names are matched by position, so
    // kIntegrationTests has to stay in the order in which the program registers its tests.
    EXPECT_EQ(lines_of(listing.out)[i + 1], expected);
  }
}

TEST(ReportFormatEndToEnd, SampleListingInJson) {
  const process::Result listing = run_sample("json", {"--list"});
  EXPECT_TRUE(quiet_exit(listing, 0));
  const auto objects = parsed_stream(listing.out);
  // Checked first because the next line subtracts 2 from an unsigned size, which would wrap around
  // for a shorter stream.
  ASSERT_GT(objects.size(), 2u) << listing.out;
  const std::size_t entries = objects.size() - 2;

  // The pretty listing names the same tests in the same order.
  std::string names;
  std::map<std::string, ordered_json> by_name;
  int ignored = 0;
  const std::string source = read_file(PROJECT_SOURCE_ROOT "/selftest/programs/sample_program.cpp");
  ASSERT_FALSE(source.empty());
  // Starts at 1 and ends at entries inclusive, which leaves out the discovery line at the front
  // and the completed line at the back.
  for (std::size_t i = 1; i <= entries; ++i) {
    EXPECT_EQ(objects[i].value("source_path", ""), "selftest/programs/sample_program.cpp");
    // Each position is that of the name where the test is declared.
    const std::string name = objects[i].value("name", "");
    const auto [line, col] = definition_position(source, name);
    ASSERT_GT(line, 0) << name << " is not declared in the sample";
    EXPECT_EQ(objects[i].value("start_line", 0), line) << name;
    EXPECT_EQ(objects[i].value("start_col", 0), col) << name;
    EXPECT_EQ(objects[i].value("end_line", 0), line) << name;
    EXPECT_EQ(objects[i].value("end_col", 0), col + static_cast<int>(name.size())) << name;
    names += objects[i].value("name", "") + ": test\n";
    by_name[objects[i].value("name", "")] = objects[i];
    ignored += objects[i].value("ignore", false) ? 1 : 0;
  }
  // Only the front of the pretty listing is compared, up to the length of the collected names,
  // because a summary follows them there.
  EXPECT_EQ(run_sample("pretty", {"--list"}).out.substr(0, names.size()), names);
  EXPECT_EQ(lines_of(listing.out).back(), listing_completed(entries, ignored));

  struct Expected {
    std::string name;
    bool ignore;
    std::string ignore_message;
  };
  for (const Expected& e :
       {Expected{"ignored_with_message", true, "needs a network"},
        Expected{"ignored_plain", true, ""}, Expected{"layout_a_passes", false, ""}}) {
    ASSERT_TRUE(by_name.contains(e.name)) << e.name;
    // The default is the opposite of what is expected, so a missing member fails instead of
    // passing for false. The question mark does the same for the message, whose expected value may
    // be empty.
    EXPECT_EQ(by_name[e.name].value("ignore", !e.ignore), e.ignore) << e.name;
    EXPECT_EQ(by_name[e.name].value("ignore_message", "?"), e.ignore_message) << e.name;
  }
}

// runner_discover_tests asks for each test's kind with QOR_LIST_TEST_TYPE=1:
// every "discovered" line ends with it then, and nothing else changes. Any
// other value, and any other format, leaves the listing as it is.
TEST(ReportFormatEndToEnd, ListingNamesTestKindsOnlyWhenAsked) {
  struct Program {
    const char* path;
    std::string kind;
  };
  for (const Program& program :
       {Program{RUNNER_SAMPLE_EXE, "unit"}, Program{AUTO_PICK_INTEGRATION_EXE, "integration"}}) {
    SCOPED_TRACE(program.path);
    // The output is compared as text and not parsed, because the order checks in parsed_stream do
    // not know the extra member.
    const std::vector<std::string> json_listing = {"--format", "json", "--list"};
    const process::Result plain = run_preview(program.path, json_listing);
    ASSERT_TRUE(quiet_exit(plain, 0));

    const process::Result asked =
        run_preview(program.path, json_listing, {{"QOR_LIST_TEST_TYPE", "1"}});
    EXPECT_TRUE(quiet_exit(asked, 0));
    std::string expected;
    for (const std::string& line : lines_of(plain.out)) {
      const bool discovered = line.find(R"("event": "discovered")") != std::string::npos;
      // Cuts the closing blank and brace off the line, adds the new member and closes the object
      // again, so { ... \"end_col\": 43 } becomes { ... \"end_col\": 43, \"test_type\": \"unit\"
      // }. Other lines only get back the line feed that lines_of removed.
      expected += discovered ? line.substr(0, line.size() - 2) + R"(, "test_type": ")" +
                                   program.kind + "\" }\n"
                             : line + "\n";
    }
    EXPECT_EQ(asked.out, expected);

    // The value with a trailing blank shows that the variable is compared as a whole, not read as
    // a number or by its first character.
    for (const char* value : {"0", "", "yes", "1 "}) {
      EXPECT_EQ(run_preview(program.path, json_listing, {{"QOR_LIST_TEST_TYPE", value}}).out,
                plain.out)
          << "QOR_LIST_TEST_TYPE=" << value;
    }
    for (const char* format : {"pretty", "terse"}) {
      EXPECT_EQ(
          run_preview(program.path, {"--format", format, "--list"}, {{"QOR_LIST_TEST_TYPE", "1"}})
              .out,
          run_preview(program.path, {"--format", format, "--list"}).out)
          << format;
    }
  }
}

TEST(ReportFormatEndToEnd, JunitListingIsThePrettyListing) {
  for (const char* program : {RUNNER_SAMPLE_EXE, AUTO_PICK_INTEGRATION_EXE}) {
    SCOPED_TRACE(program);
    const process::Result junit = run_preview(program, {"--format", "junit", "--list"});
    // No format is named, so this also shows that pretty is what a listing falls back to.
    const process::Result pretty = run_preview(program, {"--list"});
    ASSERT_FALSE(pretty.out.empty());
    // Makes sure the reference is a real listing with its summary; otherwise two equally wrong
    // outputs could pass the comparison below.
    EXPECT_NE(pretty.out.find(" tests, 0 benchmarks\n"), std::string::npos) << pretty.out;
    EXPECT_EQ(junit.out, pretty.out);
    EXPECT_TRUE(quiet_exit(junit, 0));
  }
}

// ------------------------------------------------------ integration runs --

TEST(ReportFormatEndToEnd, IntegrationRunInJson) {
  const process::Result json = run_integration("json");
  EXPECT_TRUE(quiet_exit(json, 0));
  const auto objects = parsed_stream(json.out);
  // Two lines for the suite and two for each of the four tests.
  ASSERT_EQ(objects.size(), 10u) << json.out;
  std::vector<std::string> lines = lines_of(json.out);
  EXPECT_EQ(lines.front(), suite_started(4));
  EXPECT_EQ(masked(lines.back()), suite_ended("ok", 4, 0, "0"));

  // The tests run in parallel: each starts before it ends, in any order.
  Names expected;
  for (const std::string& name : kIntegrationTests) {
    const std::string started = test_started(name);
    const std::string ok = test_ended(name, "ok");
    const auto started_at = std::find(lines.begin(), lines.end(), started);
    // A missing start line makes find return the end, which is less than nothing, so the check
    // fails. A missing result would pass here, because the start comes before the end, and is
    // caught by the comparison of all lines below.
    EXPECT_LT(started_at, std::find(lines.begin(), lines.end(), ok)) << name << "\n" << json.out;
    expected.push_back(started);
    expected.push_back(ok);
  }
  Names middle(lines.begin() + 1, lines.end() - 1);
  // Sorting both sides removes the order that parallel tests leave open, while the comparison
  // still finds a line that is missing, extra or repeated.
  std::sort(middle.begin(), middle.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(middle, expected);
}

TEST(ReportFormatEndToEnd, IntegrationRunInJunit) {
  const process::Result junit = run_integration("junit");
  EXPECT_TRUE(quiet_exit(junit, 0));
  expect_well_formed(junit.out);

  // The test cases stand in the order the tests ended, which varies.
  static const std::regex test_case("<testcase [^>]*/>");
  Names test_cases;
  for (auto it = std::sregex_iterator(junit.out.begin(), junit.out.end(), test_case);
       it != std::sregex_iterator(); ++it) {
    test_cases.push_back(it->str());
  }
  std::sort(test_cases.begin(), test_cases.end());
  Names expected;
  for (const std::string& name : kIntegrationTests) {
    // The document is compared unmasked: no option asks for times, so each one must be written as
    // a plain 0.
    expected.push_back(R"(<testcase classname="integration" name=")" + name + R"(" time="0"/>)");
  }
  EXPECT_EQ(test_cases, expected);
  // With the test cases taken out, what remains must be exactly the frame of a suite that counts
  // four tests and no failures, so stray text between the cases is noticed as well.
  EXPECT_EQ(std::regex_replace(junit.out, test_case, ""), junit_document(0, 4, 0, ""));
}

}  // namespace
