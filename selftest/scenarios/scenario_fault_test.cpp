// The built auto_pick_integration run against faulty tools: for each fault,
// the verdict and the failure message of each of the four scenarios, read
// from the program's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "selftest/helpers/report_sections.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/scenarios/malformed_envelopes.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::ScratchHome;
using Knobs = std::map<std::string, std::string>;
// Per scenario in registry order: nothing for a pass, else the abort message.
using Verdicts = std::array<std::optional<std::string>, 4>;

// The position of a name here is its index into Verdicts, so both must change together. Index 1 is
// the clean startup, which wants the tag; the other three want silence, and the helpers below rely
// on that split.
constexpr std::array<const char*, 4> kScenarios{
    "coexists_with_lumenfold_reorientation_on_clear", "emits_auto_pick_on_clean_startup",
    "rejects_silently_when_handoff_child", "rejects_tessel_wrapper_agent_type"};

// Holds no line ending, so that a case can append "\n", "\r\n" or nothing and test how the line is
// cut.
const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<qor-live-auto-pick>fake</qor-live-auto-pick>"}})";
using selftest::envelopes::kBlankAfterColon;
using selftest::envelopes::kEscapedBrackets;
using selftest::envelopes::kOtherEvent;
// Has both the key and the tag on one line, so it is picked as the envelope line, and only then
// fails the check for the event pair.
const std::string kWithoutEvent =
    R"({"hookSpecificOutput":{"additionalContext":"<qor-live-auto-pick>early</qor-live-auto-pick>"}})";
// The key is on the first line and the tag on the second, so no single line holds both. It carries
// its own final line feed, unlike the other envelopes here.
const std::string kSplitEnvelope =
    "{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\",\n"
    "\"additionalContext\":\"<qor-live-auto-pick>fake</qor-live-auto-pick>\"}}\n";
// The UTF-8 bytes of U+FFFD. The byte FF cannot occur in valid UTF-8, so the cases that send it
// expect this in its place in the quoted stream.
const std::string kReplacement = "\xEF\xBF\xBD";

// The clean startup scenario's messages start with one of these four texts. The first is followed
// by the whole of stdout, then "\nstderr:\n" and stderr; the next two by the envelope line without
// its line ending.
const std::string kNoEnvelope =
    "expected stdout to contain a hookSpecificOutput line with <qor-live-auto-pick>; got stdout:\n";
const std::string kNoEvent = "envelope must carry SessionStart hookEventName; got: ";
const std::string kNoTag = "envelope must contain <qor-live-auto-pick> tag; got: ";
const std::string kNonZero = "mav plugin-session-start exited non-zero: status=";

// The three rejection scenarios' messages for a tag on stdout and for the
// word on stderr, each followed by the quoted stream.
Verdicts tag_on_stdout(const std::string& stdout_text) {
  // The slots follow kScenarios. Slot 1 stays empty because the tag is what the clean startup
  // wants.
  return {
      "source=clear must NOT emit <qor-live-auto-pick> (disjointness with reorientation "
      "path); got stdout:\n" +
          stdout_text,
      std::nullopt,
      "MAV_HANDOFF_CHILD=1 must reject <qor-live-auto-pick> emission; got stdout:\n" + stdout_text,
      "tessel-wrapper session must NOT emit <qor-live-auto-pick>; got stdout:\n" + stdout_text};
}

// Slot 1 stays empty here too: the word on stderr does not fail a clean startup that got its
// envelope. The text must be given as it is quoted, with replacement characters already in place
// of bad bytes.
Verdicts word_on_stderr(const std::string& stderr_text) {
  return {"source=clear path must be SILENT on auto-pick stderr; got stderr:\n" + stderr_text,
          std::nullopt,
          "MAV_HANDOFF_CHILD=1 rejection must be SILENT on stderr; got stderr:\n" + stderr_text,
          "tessel-wrapper rejection must be SILENT on stderr; got stderr:\n" + stderr_text};
}

// The three rejection scenarios' message for a tool killed by a signal.
Verdicts killed(const std::string& signal, const std::string& stdout_text,
                const std::string& stderr_text) {
  // The separator adds its own line feed, so a stdout of "partial\n" is followed by an empty line
  // before "stderr:". With an empty stdout there are two line feeds between "stdout:" and
  // "stderr:".
  const std::string message = "mav plugin-session-start was killed by signal " + signal +
                              "; got stdout:\n" + stdout_text + "\nstderr:\n" + stderr_text;
  return {message, std::nullopt, message, message};
}

// Puts the message in slot 1, the clean startup, and expects the three rejection scenarios to
// pass.
Verdicts only_startup(const std::string& message) {
  return {std::nullopt, message, std::nullopt, std::nullopt};
}

// Value-initialised, so all four optionals are empty, which means a pass.
const Verdicts kAllPass{};

// One row of the fault table: the settings go into the environment of the run, and the verdicts
// are what the report must then say.
struct FaultCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* label;
  Knobs knobs;  // FAKE_MAV_* settings of the fake tool
  Verdicts verdicts;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for the parameter.
// Without it the struct would be shown as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.label;
}

using selftest::captured_output;

// The message of a failure text "\nthread '{name}' ({tid}) panicked at
// {location}:\n{message}\n", which may be followed by the backtrace note.
std::string failure_message(const std::string& output, const std::string& name) {
  // A text of the wrong shape comes back behind a marker in angle brackets instead of ending the
  // test, so the caller's comparison fails and shows the whole text.
  const std::string intro = "\nthread '" + name + "' (";
  const std::string at = ") panicked at tests/auto_pick_integration.cpp:";
  const std::string note =
      "note: run with `QOR_BACKTRACE=1` environment variable to display a backtrace\n";
  if (!output.starts_with(intro) || output.find(at) == std::string::npos) {
    return "<not a failure text of the scenario file>" + output;
  }
  // Skips the rest of the location, so the line and column of the failure are not pinned. For
  // "...cpp:12:5:\nboom\n" the search from the location finds the line feed after "5:", and rest
  // becomes "boom\n".
  std::string rest = output.substr(output.find('\n', output.find(at)) + 1);
  // The note counts only when it starts a line. Just the note is cut and the line feed before it
  // stays, because the next check needs it: "boom\n" plus the note becomes "boom\n".
  if (rest.ends_with("\n" + note)) rest.resize(rest.size() - note.size());
  if (!rest.ends_with('\n')) return "<no line feed after the message>" + rest;
  // Takes off one line feed only, the one the report adds. A message that ends in a line feed
  // itself, such as "stderr=boom\n", keeps its own.
  rest.pop_back();
  return rest;
}

// GoogleTest builds a new fixture object for each test, so scratch_directory() is called again
// each time and the check for leftover homes concerns that test's run alone.
class ScenarioRun : public testing::Test {
 protected:
  // Runs all four scenarios against the fake tool; their scratch homes go into
  // `temp_`.
  process::Result run_scenarios(const Knobs& knobs, const std::string& tool,
                                const std::vector<std::string>& arguments = {}) {
    // The order matters: the knobs are written last, so a test can replace TMPDIR or the tool's
    // path by naming it among them.
    std::map<std::string, std::string> env = selftest::clean_environment();
    env["TMPDIR"] = temp_.path().string();
    env["QOR_BIN_EXE_mav"] = tool;
    for (const auto& [name, value] : knobs) env[name] = value;
    return selftest::run_program(AUTO_PICK_INTEGRATION_EXE, arguments, env);
  }

  // Compares the report with one verdict per scenario, then the exit status, then what is left in
  // temp_. A test must therefore put nothing of its own into temp_ before calling this; the tests
  // that need files use a second scratch directory.
  void expect_verdicts(const process::Result& result, const Verdicts& verdicts) {
    bool all_pass = true;
    for (std::size_t i = 0; i < kScenarios.size(); ++i) {
      const std::string name = kScenarios[i];
      SCOPED_TRACE(name);
      const std::optional<std::string> output = captured_output(result.out, name);
      // A passing scenario needs the "ok" line and must have no captured output section. Checking
      // only the first would miss output printed by a passing scenario.
      if (!verdicts[i]) {
        EXPECT_NE(result.out.find("test " + name + " ... ok\n"), std::string::npos) << result.out;
        EXPECT_EQ(output, std::nullopt);
        continue;
      }
      all_pass = false;
      EXPECT_NE(result.out.find("test " + name + " ... FAILED\n"), std::string::npos) << result.out;
      // Guards the dereference below. On failure it leaves this function at once, so the later
      // scenarios, the exit status and the leftover check are skipped; the calling test goes on.
      ASSERT_TRUE(output.has_value()) << result.out;
      EXPECT_EQ(failure_message(*output, name), *verdicts[i]);
    }
    // One failed scenario is enough for 101; how many failed makes no difference to the status.
    EXPECT_EQ(result.status.code, all_pass ? 0 : 101) << result.out << result.err;
    // Holds for failed scenarios as well as passed ones, so the tests that have homes kept on
    // purpose cannot use this function.
    EXPECT_TRUE(fs::is_empty(temp_.path())) << "a scratch home stayed behind";
  }

  // Serves as TMPDIR of the run, so the homes are made directly inside it and can be counted
  // there.
  const ScratchHome temp_ = support::scratch_directory();
};

// Adds the parameter to the shared fixture, so that table rows and the single tests below use the
// same run and the same checks.
class ScenarioFaults : public ScenarioRun, public testing::WithParamInterface<FaultCase> {};

TEST_P(ScenarioFaults, EachScenarioGivesItsVerdict) {
  expect_verdicts(run_scenarios(GetParam().knobs, FAKE_MAV_EXE), GetParam().verdicts);
}

// In the table, kAnswer alone reaches only the clean startup; with kAlways the rejection scenarios
// see it too. Text from kStdout comes ahead of the answer, and kStderr shows up in all four
// scenarios.
const std::string kAnswer = "FAKE_MAV_ANSWER";
const std::string kAlways = "FAKE_MAV_ALWAYS_ANSWER";
const std::string kStdout = "FAKE_MAV_STDOUT";
const std::string kStderr = "FAKE_MAV_STDERR";

// The empty first argument leaves the test names without a prefix. Rows that set kAnswer to a good
// envelope keep the clean startup passing, so that the fault shows only in the rejection
// scenarios. In SilentTool both streams are empty, which leaves just the "\nstderr:\n" separator
// after the message. Where a row has two faults, such as tag and word or tag and signal, its
// verdict fixes which one is reported.
INSTANTIATE_TEST_SUITE_P(
    , ScenarioFaults,
    testing::Values(
        FaultCase{"SilentTool", {}, only_startup(kNoEnvelope + "\nstderr:\n")},
        FaultCase{"CorrectEnvelopeWithExitOne",
                  {{kAnswer, kEnvelope + "\n"}, {kStderr, "boom\n"}, {"FAKE_MAV_EXIT", "1"}},
                  only_startup(kNonZero + "ExitStatus(ExitStatus(1)) stderr=boom\n")},
        FaultCase{"KeyAndTagOnDifferentLines",
                  {{kAnswer, kSplitEnvelope}, {kStderr, "warn\n"}},
                  only_startup(kNoEnvelope + kSplitEnvelope + "\nstderr:\nwarn\n")},
        FaultCase{"AnotherEventName",
                  {{kAnswer, kOtherEvent + "\n"}},
                  only_startup(kNoEvent + kOtherEvent)},
        FaultCase{"BlankAfterTheColonOfTheEventPair",
                  {{kAnswer, kBlankAfterColon + "\n"}},
                  only_startup(kNoEvent + kBlankAfterColon)},
        FaultCase{"EscapedAngleBrackets",
                  {{kAnswer, kEscapedBrackets + "\n"}},
                  only_startup(kNoTag + kEscapedBrackets)},
        FaultCase{"FirstOfTwoQualifyingLinesLacksTheEventPair",
                  {{kAnswer, kWithoutEvent + "\n" + kEnvelope + "\n"}},
                  only_startup(kNoEvent + kWithoutEvent)},
        FaultCase{"CrlfEnvelopeLine", {{kAnswer, kEnvelope + "\r\n"}}, kAllPass},
        FaultCase{"CrlfIsNotQuoted",
                  {{kAnswer, kOtherEvent + "\r\n"}},
                  only_startup(kNoEvent + kOtherEvent)},
        FaultCase{"EnvelopeAsLastLineWithoutLineFeed",
                  {{kStdout, "starting\n"}, {kAnswer, kEnvelope}},
                  kAllPass},
        FaultCase{"ToolThatAlwaysEmitsTheTag",
                  {{kAnswer, kEnvelope + "\n"}, {kAlways, "1"}},
                  tag_on_stdout(kEnvelope + "\n")},
        FaultCase{"AutoPickOnStderr",
                  {{kAnswer, kEnvelope + "\n"}, {kStderr, "skipping auto-pick\n"}},
                  word_on_stderr("skipping auto-pick\n")},
        FaultCase{"AutoPickInsideALongerWordOnStderr",
                  {{kAnswer, kEnvelope + "\n"}, {kStderr, "non-auto-picking session"}},
                  word_on_stderr("non-auto-picking session")},
        FaultCase{"CapitalisedAutoPickOnStderrDoesNotCount",
                  {{kAnswer, kEnvelope + "\n"}, {kStderr, "Auto-pick skipped\n"}},
                  kAllPass},
        FaultCase{"BothStreamsOffendStdoutIsReported",
                  {{kAnswer, kEnvelope + "\n"}, {kAlways, "1"}, {kStderr, "auto-pick\n"}},
                  tag_on_stdout(kEnvelope + "\n")},
        FaultCase{"ByteFFOnBothStreams",
                  {{kStdout, "a\xFF"}, {kStderr, "b\xFF"}},
                  only_startup(kNoEnvelope + "a" + kReplacement + "\nstderr:\nb" + kReplacement)},
        FaultCase{"ByteFFBeforeTheTagOnStdout",
                  {{kStdout, "\xFF\n"}, {kAnswer, kEnvelope + "\n"}, {kAlways, "1"}},
                  tag_on_stdout(kReplacement + "\n" + kEnvelope + "\n")},
        FaultCase{"ByteFFBesideTheWordOnStderr",
                  {{kAnswer, kEnvelope + "\n"}, {kStderr, "auto-pick \xFF\n"}},
                  word_on_stderr("auto-pick " + kReplacement + "\n")},
        FaultCase{"ToolThatExitsWithoutReadingItsInput",
                  {{"FAKE_MAV_INPUT", "ignore"}, {kAnswer, kEnvelope + "\n"}, {kAlways, "1"}},
                  tag_on_stdout(kEnvelope + "\n")},
        FaultCase{"MegabytesOnBothStreamsBeforeReading",
                  {{"FAKE_MAV_INPUT", "flood-first"}, {kAnswer, kEnvelope + "\n"}},
                  kAllPass},
        FaultCase{"HundredsOfMegabytesOnBothStreamsBeforeReading",
                  {{"FAKE_MAV_INPUT", "flood-first"},
                   {"FAKE_MAV_FLOOD_MIB", "100"},
                   {kAnswer, kEnvelope + "\n"}},
                  kAllPass},
        FaultCase{"ToolKilledByASignal",
                  {{kAnswer, kEnvelope + "\n"},
                   {kStdout, "partial\n"},
                   {kStderr, "dying\n"},
                   {"FAKE_MAV_SIGNAL", "9"}},
                  [] {
                    // killed() leaves slot 1 empty, but here the signal strikes the clean startup
                    // as well. The lambda is called on the spot because a braced row has no room
                    // for statements.
                    Verdicts verdicts = killed("9 (SIGKILL)", "partial\n", "dying\n");
                    // The clean startup reports a signal through its non-zero exit message, and
                    // quotes stderr alone: "partial\n" does not appear.
                    verdicts[1] =
                        kNonZero + "ExitStatus(ExitStatus(signal: 9 (SIGKILL))) stderr=dying\n";
                    return verdicts;
                  }()},
        FaultCase{"SegfaultOnEachRejectionPayload",
                  {{kAnswer, kEnvelope + "\n"},
                   {kStderr, "about to crash\n"},
                   {"FAKE_MAV_SIGNAL_WHEN_SILENT", "11"}},
                  killed("11 (SIGSEGV)", "", "about to crash\n")},
        FaultCase{
            "TagOnStdoutIsReportedBeforeTheSignal",
            {{kAnswer, kEnvelope + "\n"}, {kAlways, "1"}, {"FAKE_MAV_SIGNAL_WHEN_SILENT", "11"}},
            tag_on_stdout(kEnvelope + "\n")}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

TEST_F(ScenarioRun, StandInToolPassesAllFour) {
  expect_verdicts(run_scenarios({}, MAV_EXE), kAllPass);
}

TEST_F(ScenarioRun, MissingToolFailsEveryScenarioWithTheLookupMessage) {
  // The path lies in temp_, but nothing is created there, so the check for an empty directory
  // still holds.
  const std::string missing = (temp_.path() / "no-such-mav").string();
  const std::string message = "mav binary must be built: \"" + missing + "\" does not exist";
  expect_verdicts(run_scenarios({}, missing), {message, message, message, message});
}

TEST_F(ScenarioRun, ScratchHomeThatCannotBeCreatedFailsWithTheErrorAndThePathTried) {
  // This directory is never created, so making a home in it fails with error 2. The knob replaces
  // the TMPDIR that run_scenarios sets.
  const fs::path missing = temp_.path() / "missing";
  const auto result = run_scenarios({{"TMPDIR", missing.string()}}, MAV_EXE);
  // The last six characters of the home's name differ from run to run, so a pattern is needed
  // where the other tests compare text; that is why expect_verdicts is not used. regex_match must
  // cover the whole message, so extra text before or after it fails.
  const std::regex message(
      "an operation that had to succeed returned an error: failed to create directory \"" +
      missing.string() + "/\\.tmp[A-Za-z0-9]{6}\": No such file or directory \\(os error 2\\)");
  for (const std::string name : kScenarios) {
    const std::optional<std::string> output = captured_output(result.out, name);
    ASSERT_TRUE(output.has_value()) << name << "\n" << result.out;
    EXPECT_TRUE(std::regex_match(failure_message(*output, name), message)) << *output;
  }
  EXPECT_EQ(result.status.code, 101);
}

// The empty value overrides the TMPDIR set by run_scenarios, because knobs are applied last.
TEST_F(ScenarioRun, EmptyTmpdirCountsAsUnset) {
  // The homes go to the next variable in line, here the private directory.
  expect_verdicts(run_scenarios({{"TMPDIR", ""}, {"TMP", temp_.path().string()}}, MAV_EXE),
                  kAllPass);
}

TEST_F(ScenarioRun, ToolThatCannotBeStartedFailsWithTheRunError) {
  // A regular file without execute permission: found, but not runnable.
  const ScratchHome tools = support::scratch_directory();
  // Kept outside temp_, which must be empty at the end of expect_verdicts.
  const fs::path tool = tools.path() / "mav";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the run starts. A file made this way gets no execute bit.
  std::ofstream(tool) << "not a program\n";
  const std::string message = "failed to run mav plugin-session-start: failed to start \"" +
                              tool.string() + "\": Permission denied (os error 13)";
  expect_verdicts(run_scenarios({}, tool.string()), {message, message, message, message});
}

TEST_F(ScenarioRun, HazardsLeftInTheHomeAreRemovedWithoutReachingOutside) {
  // Links to a directory and a file outside, a read-only directory and a deep
  // tree: the homes go, and what the links point to stays as it was.
  const ScratchHome outside = support::scratch_directory();
  // Closed at the end of the statement, so the content is on disk before the tool makes links to
  // it.
  std::ofstream(outside.path() / "precious") << "keep me\n";
  fs::create_directory(outside.path() / "keep-this-directory");
  // The answer makes the clean startup pass, so the verdicts here turn on the homes alone:
  // expect_verdicts fails if one could not be removed.
  expect_verdicts(run_scenarios({{"FAKE_MAV_LEAVE", outside.path().string()},
                                 {"FAKE_MAV_ANSWER", kEnvelope + "\n"}},
                                FAKE_MAV_EXE),
                  kAllPass);
  // Reads the bytes back instead of testing that the file exists, since removal through a link
  // could also empty it.
  std::ifstream precious(outside.path() / "precious");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "keep me\n");
  EXPECT_TRUE(fs::is_directory(outside.path() / "keep-this-directory"));
}

// The fake's record of one run (see FAKE_MAV_RECORD_DIR): its arguments, its
// input and its environment, without the variables a shell manages itself.
struct ToolRecord {
  std::string argv;
  std::string stdin_bytes;
  std::map<std::string, std::string> environment;
  // Compares all three members, so a replay that differs in one argument, one input byte or one
  // variable is noticed.
  bool operator==(const ToolRecord&) const = default;
};

// Reads the three files of one recorded run. The arguments and the input stay raw bytes; only the
// environment is split up, so that the order of its entries does not matter in a comparison.
ToolRecord read_record(const fs::path& directory) {
  const auto read = [](const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  ToolRecord record{read(directory / "argv"), read(directory / "stdin"), {}};
  const std::string entries = read(directory / "environ");
  // Entries have the form NAME=value and end in a NUL, the last one too, which the step to end + 1
  // needs. For "A=1\0B=22\0" the first entry is "A=1" with end 3, and the next starts at 4.
  for (std::size_t start = 0; start < entries.size();) {
    const std::size_t end = entries.find('\0', start);
    const std::string entry = entries.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find('='));
    // The replay goes through /bin/sh, which may set these two itself, so comparing them would
    // report a difference that is not the script's. The value starts after the first '=', and
    // further ones belong to it.
    if (name != "PWD" && name != "OLDPWD") record.environment[name] = entry.substr(name.size() + 1);
    start = end + 1;
  }
  return record;
}

TEST_F(ScenarioRun, FailedScenariosKeepTheirHomeWithAScriptThatReplaysTheTool) {
  // The clean start passes; the three others fail on the word on stderr.
  const ScratchHome records = support::scratch_directory();
  // The answer lets the clean start pass, and the other variables give the replay something to
  // reproduce: text on each stream, and one variable that must again be taken away from the tool.
  Knobs knobs{{"QOR_KEEP_FAILED", "1"},
              {"FAKE_MAV_RECORD_DIR", records.path().string()},
              {"FAKE_MAV_ANSWER", kEnvelope + "\n"},
              {"FAKE_MAV_STDOUT", "first line\n"},
              {"FAKE_MAV_STDERR", "auto-pick\n"},
              {"MAV_ECHO_COMMUNE", "removed for the tool"}};
  const process::Result result = run_scenarios(knobs, FAKE_MAV_EXE);
  EXPECT_EQ(result.status.code, 101) << result.out;
  EXPECT_EQ(captured_output(result.out, "emits_auto_pick_on_clean_startup"), std::nullopt);

  // A set, so that the path named in each note can be looked up in it below.
  std::set<fs::path> kept(fs::directory_iterator(temp_.path()), fs::directory_iterator());
  EXPECT_EQ(kept.size(), 3u) << "only the failed scenarios' homes stay";
  for (const char* scenario :
       {"coexists_with_lumenfold_reorientation_on_clear", "rejects_silently_when_handoff_child",
        "rejects_tessel_wrapper_agent_type"}) {
    SCOPED_TRACE(scenario);
    const std::optional<std::string> output = captured_output(result.out, scenario);
    ASSERT_TRUE(output.has_value()) << result.out;
    // The output ends in a line feed, so the search starts one character before it and finds the
    // end of the line above. For "ab\ncd\n", size 6, it starts at 4, finds 2 and gives 3, the
    // start of "cd\n".
    const std::size_t last_line = output->rfind('\n', output->size() - 2) + 1;
    const std::string note = output->substr(last_line);
    const std::string lead = "note: kept the scratch home ";
    const std::string tail = "; replay.sh in it runs the tool again\n";
    ASSERT_TRUE(note.starts_with(lead) && note.ends_with(tail)) << *output;
    // What remains between lead and tail is the path. The ASSERT above makes sure that both are
    // there before they are cut off.
    const fs::path home = note.substr(lead.size(), note.size() - lead.size() - tail.size());
    EXPECT_EQ(kept.count(home), 1u) << home;

    // The replay is recorded where the first run was; keep that one aside.
    const fs::path record = records.path() / home.filename();
    fs::rename(record, record.string() + ".first");
    // Built like the environment in run_scenarios, so the script starts from the same surroundings
    // as the first run. insert() would not replace an existing name, but none of the knobs repeats
    // one.
    std::map<std::string, std::string> env = selftest::clean_environment();
    env["TMPDIR"] = temp_.path().string();
    env["QOR_BIN_EXE_mav"] = FAKE_MAV_EXE;
    env.insert(knobs.begin(), knobs.end());
    // The script is handed to the shell as an argument, so it need not be executable itself.
    const process::Result replayed =
        selftest::run_program("/bin/sh", {(home / "replay.sh").string()}, env);
    // The envelope is missing because these are rejection scenarios and FAKE_MAV_ALWAYS_ANSWER is
    // not set.
    EXPECT_EQ(replayed.out, "first line\n");
    EXPECT_EQ(replayed.err, "auto-pick\n");
    EXPECT_EQ(replayed.status.code, 0);
    // Equal records show that the script restores the arguments, the input and the environment,
    // including the removal of MAV_ECHO_COMMUNE.
    EXPECT_EQ(read_record(record), read_record(record.string() + ".first"));
  }
}

TEST_F(ScenarioRun, WithoutKeepFailedOrWithZeroNoHomeStays) {
  // Unset and "0" must behave alike; expect_verdicts checks for both that no home is left although
  // scenarios failed.
  for (const Knobs& keep_failed : {Knobs{}, Knobs{{"QOR_KEEP_FAILED", "0"}}}) {
    Knobs knobs = keep_failed;
    knobs["FAKE_MAV_STDERR"] = "auto-pick\n";
    expect_verdicts(run_scenarios(knobs, FAKE_MAV_EXE), [] {
      Verdicts verdicts = word_on_stderr("auto-pick\n");
      // No answer is set in this test, so the clean startup fails too, for want of an envelope.
      // Its stdout is empty, hence the separator straight after the message.
      verdicts[1] = kNoEnvelope + "\nstderr:\nauto-pick\n";
      return verdicts;
    }());
  }
}

// A switch as the runner's are: set to anything but "0", an empty value
// included, it keeps the failed scenarios' homes.
TEST_F(ScenarioRun, AnEmptyKeepFailedKeepsTheFailedHomes) {
  // Three scenarios fail on the word on stderr, while the answer lets the clean startup pass, so
  // three homes must stay.
  const process::Result result = run_scenarios({{"QOR_KEEP_FAILED", ""},
                                                {"FAKE_MAV_ANSWER", kEnvelope + "\n"},
                                                {"FAKE_MAV_STDERR", "auto-pick\n"}},
                                               FAKE_MAV_EXE);
  EXPECT_EQ(result.status.code, 101) << result.out;
  const std::set<fs::path> kept(fs::directory_iterator(temp_.path()), fs::directory_iterator());
  EXPECT_EQ(kept.size(), 3u) << result.out;
  // Starts from the directories and looks for their notes, so a home that is kept without being
  // announced fails the test.
  for (const fs::path& home : kept) {
    EXPECT_NE(result.out.find("note: kept the scratch home " + home.native() +
                              "; replay.sh in it runs the tool again\n"),
              std::string::npos)
        << result.out;
  }
}

// What the tool is given, recorded by the fake for one scenario run alone.
struct RecordCase {
  // Serves both as the filter for the run and as the test's name, so it must match a registered
  // scenario exactly.
  const char* scenario;
  // Compared byte for byte with the tool's input, so key order counts and there is no line feed at
  // the end.
  std::string payload;
  Knobs variables;                  // variables the tool must see with these values
  std::vector<std::string> absent;  // variables the tool must not see
};

void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.scenario;
}

// Runs a single scenario per parameter and reads what the fake tool recorded, where the fault
// table looks only at the report.
class ScenarioInvocation : public ScenarioRun, public testing::WithParamInterface<RecordCase> {
 protected:
  static std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Leaves no variable out, unlike read_record, because no shell stands between the scenario and
  // the tool here.
  static std::map<std::string, std::string> environment_record(const fs::path& path) {
    std::map<std::string, std::string> variables;
    const std::string bytes = read_file(path);
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = bytes.find('\0', start);
      const std::string entry = bytes.substr(start, end - start);
      const std::size_t equals = entry.find('=');
      // Splits at the first '=' only: "SCENARIO_TEST_OTHER=kept as = is" gives the value "kept as
      // = is".
      variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
      start = end + 1;
    }
    return variables;
  }
};

TEST_P(ScenarioInvocation, ToolGetsThePayloadAndTheControlledEnvironment) {
  const RecordCase& c = GetParam();
  const ScratchHome records = support::scratch_directory();
  // The test process's own values, which the tool must not see.
  const Knobs outer{{"FAKE_MAV_RECORD_DIR", records.path().string()},
                    {"QOR_HOME", "/outer/qor"},
                    {"HOME", "/outer/home"},
                    {"USERPROFILE", "/outer/profile"},
                    {"MAV_HANDOFF_CHILD", "0"},
                    {"QOR_TRAMPOLINE_GUARD", "0"},
                    {"MAV_ECHO_COMMUNE", "leak"},
                    {"MAV_SKIP_RESUME", "leak"},
                    {"CLAUDE_CODE_TEAM_NAME", "leak"},
                    {"MAV_SESSION_ID", "outer"},
                    {"SCENARIO_TEST_OTHER", "kept as = is"}};
  // These go into the environment of the scenario program, not straight to the tool, so what the
  // tool records shows what the scenario set, removed or passed on.
  const process::Result result = run_scenarios(outer, FAKE_MAV_EXE, {"--exact", c.scenario});
  // A name that matches no scenario would run nothing, and this line says so more clearly than the
  // missing record would.
  EXPECT_NE(result.out.find("running 1 test\n"), std::string::npos) << result.out;
  EXPECT_TRUE(fs::is_empty(temp_.path())) << "the scratch home stayed behind";

  std::vector<fs::path> runs(fs::directory_iterator(records.path()), fs::directory_iterator());
  // Must stop the test here, since front() on an empty vector is undefined.
  ASSERT_EQ(runs.size(), 1u);
  const fs::path& run = runs.front();
  // The record directory bears the name of the scratch home, which is how the home's path can be
  // worked out below although the home itself is gone.
  EXPECT_TRUE(std::regex_match(run.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")));
  EXPECT_EQ(read_file(run / "stdin"), c.payload);
  // Each argument ends in a NUL. They are appended as characters because one inside a string
  // literal would end the text there.
  EXPECT_EQ(read_file(run / "argv"),
            std::string(FAKE_MAV_EXE) + '\0' + "plugin-session-start" + '\0');

  const auto environment = environment_record(run / "environ");
  const std::string home = (temp_.path() / run.filename()).string();
  // The case's own values go in first and insert() does not replace them, so a case could override
  // one of the common values.
  Knobs expected = c.variables;
  expected.insert({{"QOR_HOME", home},
                   {"HOME", home},
                   {"USERPROFILE", home},
                   {"SCENARIO_TEST_OTHER", "kept as = is"}});
  for (const auto& [name, value] : expected) {
    const auto found = environment.find(name);
    // The test for end() must come first; it keeps a missing variable from being dereferenced.
    EXPECT_TRUE(found != environment.end() && found->second == value) << name;
  }
  for (const std::string& name : c.absent) EXPECT_EQ(environment.count(name), 0u) << name;
}

// The same id as in the payloads below. The clear scenario must hand it to the tool in
// MAV_SESSION_ID as well, while the clean startup lets the outer value through.
const std::string kSessionId = "00000000-0000-4000-8000-000000000000";

// The outer "0" values show whether a scenario acts on a variable: MAV_HANDOFF_CHILD must arrive
// as "1" in the handoff scenario and be gone in the others, and QOR_TRAMPOLINE_GUARD must be "1"
// for clear and gone elsewhere. The three variables set to "leak" must be absent in all four.
INSTANTIATE_TEST_SUITE_P(
    , ScenarioInvocation,
    testing::Values(
        RecordCase{
            "coexists_with_lumenfold_reorientation_on_clear",
            R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})",
            {{"MAV_SESSION_ID", kSessionId}, {"QOR_TRAMPOLINE_GUARD", "1"}},
            {"MAV_HANDOFF_CHILD", "MAV_ECHO_COMMUNE", "MAV_SKIP_RESUME", "CLAUDE_CODE_TEAM_NAME"}},
        RecordCase{"emits_auto_pick_on_clean_startup",
                   R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})",
                   {{"MAV_SESSION_ID", "outer"}},
                   {"MAV_HANDOFF_CHILD", "QOR_TRAMPOLINE_GUARD", "MAV_ECHO_COMMUNE",
                    "MAV_SKIP_RESUME", "CLAUDE_CODE_TEAM_NAME"}},
        RecordCase{"rejects_silently_when_handoff_child",
                   R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})",
                   {{"MAV_HANDOFF_CHILD", "1"}},
                   {"QOR_TRAMPOLINE_GUARD", "MAV_ECHO_COMMUNE", "MAV_SKIP_RESUME",
                    "CLAUDE_CODE_TEAM_NAME"}},
        RecordCase{
            "rejects_tessel_wrapper_agent_type",
            R"({"source":"startup","agent_type":"tessel","session_id":"00000000-0000-4000-8000-000000000000"})",
            {},
            {"MAV_HANDOFF_CHILD", "QOR_TRAMPOLINE_GUARD", "MAV_ECHO_COMMUNE", "MAV_SKIP_RESUME",
             "CLAUDE_CODE_TEAM_NAME"}}),
    [](const testing::TestParamInfo<RecordCase>& info) {
      return std::string(info.param.scenario);
    });

}  // namespace
