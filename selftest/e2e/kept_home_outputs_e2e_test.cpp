// The built auto_pick_integration under a test engine that keeps what the
// test leaves in TEST_UNDECLARED_OUTPUTS_DIR: failed scenarios' kept homes
// end up there, named after their test, and replay the tool from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/report_sections.hpp"
#include "selftest/helpers/run_program.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::ScratchHome;
using Variables = std::map<std::string, std::string>;

// The clean start passes; the three others fail on the word on stderr.
const std::set<std::string> kFailing{"coexists_with_lumenfold_reorientation_on_clear",
                                     "rejects_silently_when_handoff_child",
                                     "rejects_tessel_wrapper_agent_type"};

const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<qor-live-auto-pick>fake</qor-live-auto-pick>"}})";

using selftest::read_file;

using selftest::entries;

// The last line of `name`'s section in the failures block of the report.
std::optional<std::string> last_line_of_section(const std::string& report,
                                                const std::string& name) {
  const std::optional<std::string> output = selftest::captured_output(report, name);
  // The section's output ends with a line feed: its last line ends there.
  if (!output || output->size() < 2 || output->back() != '\n') return std::nullopt;
  const std::size_t line = output->rfind('\n', output->size() - 2) + 1;
  return output->substr(line, output->size() - 1 - line);
}

// What the fake tool recorded of one run: its arguments, its payload and its
// environment, the variables naming the home taken out.
struct ToolRecord {
  std::string argv;
  std::string stdin_bytes;
  Variables environment;
  bool operator==(const ToolRecord&) const = default;
};

ToolRecord read_record(const fs::path& directory, Variables* home_variables) {
  ToolRecord record{read_file(directory / "argv"), read_file(directory / "stdin"), {}};
  const std::string entries = read_file(directory / "environ");
  for (std::size_t start = 0; start < entries.size();) {
    const std::size_t end = entries.find('\0', start);
    const std::string entry = entries.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find('='));
    const std::string value = entry.substr(name.size() + 1);
    if (name == "QOR_HOME" || name == "HOME" || name == "USERPROFILE") {
      (*home_variables)[name] = value;
    } else if (name != "PWD" && name != "OLDPWD") {
      record.environment[name] = value;
    }
    start = end + 1;
  }
  return record;
}

class KeptHomesInOutputs : public testing::Test {
 protected:
  Variables environment() const {
    Variables env = selftest::clean_environment();
    env["TMPDIR"] = temp_.path().native();
    env["QOR_BIN_EXE_mav"] = FAKE_MAV_EXE;
    env["QOR_KEEP_FAILED"] = "1";
    env["TEST_UNDECLARED_OUTPUTS_DIR"] = outputs_.path().native();
    env["FAKE_MAV_RECORD_DIR"] = records_.path().native();
    env["FAKE_MAV_ANSWER"] = kEnvelope + "\n";
    env["FAKE_MAV_STDOUT"] = "first line\n";
    env["FAKE_MAV_STDERR"] = "auto-pick\n";
    return env;
  }

  // Runs the four scenarios; each failed one's note must name the folder
  // `suffix` after its test's name in the outputs folder.
  void run_and_expect_notes(const std::string& suffix) {
    const process::Result result =
        selftest::run_program(AUTO_PICK_INTEGRATION_EXE, {}, environment());
    EXPECT_EQ(result.status.code, 101) << result.out << result.err;
    EXPECT_TRUE(fs::is_empty(temp_.path())) << "a home stayed in the temporary directory";
    for (const std::string& scenario : kFailing) {
      EXPECT_EQ(last_line_of_section(result.out, scenario),
                "note: kept the scratch home " + (outputs_.path() / (scenario + suffix)).native() +
                    "; replay.sh in it runs the tool again")
          << result.out;
    }
  }

  const ScratchHome temp_ = support::scratch_directory();
  const ScratchHome outputs_ = support::scratch_directory();
  const ScratchHome records_ = support::scratch_directory();
};

TEST_F(KeptHomesInOutputs, FailedHomesMoveThereNamedAfterTheirTestAndReplayFromThere) {
  run_and_expect_notes("");
  EXPECT_EQ(entries(outputs_.path()), kFailing);

  // The first runs are recorded under the homes' first names.
  std::map<std::string, ToolRecord> first_runs;
  for (const std::string& name : entries(records_.path())) {
    Variables home_variables;
    first_runs[name] = read_record(records_.path() / name, &home_variables);
  }
  ASSERT_EQ(first_runs.size(), kFailing.size() + 1) << "one run for each scenario";

  for (const std::string& scenario : kFailing) {
    SCOPED_TRACE(scenario);
    const fs::path moved = outputs_.path() / scenario;
    const process::Result replayed = selftest::run_program(
        "/bin/sh", {"-c", "cd \"$0\" && exec sh ./replay.sh", moved.native()}, environment());
    EXPECT_EQ(replayed.out, "first line\n");
    EXPECT_EQ(replayed.err, "auto-pick\n");
    EXPECT_EQ(replayed.status.code, 0);
    // The fake records a run under its home's name: the moved folder's.
    Variables home_variables;
    const ToolRecord replay = read_record(records_.path() / scenario, &home_variables);
    EXPECT_EQ(home_variables, (Variables{{"QOR_HOME", moved.native()},
                                         {"HOME", moved.native()},
                                         {"USERPROFILE", moved.native()}}));
    int same_as_first = 0;
    for (const auto& [name, record] : first_runs) same_as_first += record == replay ? 1 : 0;
    EXPECT_EQ(same_as_first, 1) << "the replay differs from the scenario's run";
  }
}

// A second failed run beside the first keeps both: the new homes take the
// next free name, and the first ones stay as they were.
TEST_F(KeptHomesInOutputs, ASecondRunTakesTheNextFreeNames) {
  run_and_expect_notes("");
  std::map<std::string, std::string> first_scripts;
  for (const std::string& scenario : kFailing) {
    first_scripts[scenario] = read_file(outputs_.path() / scenario / "replay.sh");
  }
  run_and_expect_notes(".2");
  std::set<std::string> expected = kFailing;
  for (const std::string& scenario : kFailing) {
    expected.insert(scenario + ".2");
    EXPECT_EQ(read_file(outputs_.path() / scenario / "replay.sh"), first_scripts[scenario]);
    EXPECT_TRUE(fs::exists(outputs_.path() / (scenario + ".2") / "replay.sh"));
  }
  EXPECT_EQ(entries(outputs_.path()), expected);
}

}  // namespace
