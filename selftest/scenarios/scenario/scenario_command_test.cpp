// The command a scenario runs, made from the scenario settings.
#include "tests/support/scenario/scenario_command.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runner/fail.hpp"
#include "tests/support/home/kept_home.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"
#include "tests/support/tool/tool_run_error.hpp"

namespace {

namespace fs = std::filesystem;
using support::ScenarioCommand;
using support::ScenarioSettings;
using support::ScratchHome;
using Change = support::ToolCommand::VariableChange;
using Strings = std::vector<std::string>;

// Passes no program path, so a tool can come only from the variable that announces it, not from a
// folder beside the program.
ScenarioSettings settings_of(const Strings& environment) {
  return support::read_scenario_settings(environment, std::nullopt);
}

std::string launcher_entry(const std::string& value) {
  return std::string(support::launcher_variable()) + "=" + value;
}

class ScenarioCommandFromSettings : public testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the file is complete before a test
  // looks for it. It gets no execute permission, as the tests only locate it and don't run it.
  void SetUp() override { std::ofstream(tool_) << "#!/bin/sh\n"; }

  // Members are initialised in the order they are declared, and each of these three is built from
  // the one before, so the order must stay.
  const ScratchHome dir_ = support::scratch_directory();
  const fs::path tool_ = dir_.path() / "tool";
  const std::string announced_ = "QOR_BIN_EXE_mav=" + tool_.native();
};

// The launcher text is split into words: "wrap -q" makes "wrap" the program and "-q" its first
// argument, followed by the tool's path and the subcommand.
TEST_F(ScenarioCommandFromSettings, RunsTheAnnouncedToolThroughTheLauncher) {
  const ScenarioCommand command = ScenarioCommand::for_settings(
      settings_of({announced_, launcher_entry("wrap -q")}), dir_.path());
  EXPECT_EQ(command.command().program(), "wrap");
  EXPECT_EQ(command.command().arguments(), (Strings{"-q", tool_.native(), "plugin-session-start"}));
  EXPECT_EQ(command.command().variable_changes().front(),
            (Change{"QOR_HOME", dir_.path().native()}));
}

// The byte FF never occurs in UTF-8. Such a launcher counts as unset, and the tool itself becomes
// the program.
TEST_F(ScenarioCommandFromSettings, IgnoresALauncherThatIsNotUtf8) {
  const ScenarioCommand command = ScenarioCommand::for_settings(
      settings_of({announced_, launcher_entry("wrap\xFF")}), dir_.path());
  EXPECT_EQ(command.command().program(), tool_.native());
}

// The announced path exists but is a directory, which is refused when the command is made, before
// any run.
TEST_F(ScenarioCommandFromSettings, FailsTheTestWhenTheToolIsMissing) {
  try {
    (void)ScenarioCommand::for_settings(settings_of({"QOR_BIN_EXE_mav=" + dir_.path().native()}),
                                        dir_.path());
    FAIL() << "located a tool";
  } catch (const runner::FailureException& error) {
    EXPECT_EQ(error.message(), "mav binary must be built: \"" + dir_.path().native() +
                                   "\" is a directory, not a regular file");
  }
}

TEST_F(ScenarioCommandFromSettings, RunsWithTheTimeLimitAndFailedHomesOfTheSettings) {
  const ScenarioCommand command = ScenarioCommand::for_settings(
      settings_of({announced_, "QOR_TOOL_TIMEOUT=7", "QOR_KEEP_FAILED=1",
                   "TEST_UNDECLARED_OUTPUTS_DIR=/outputs"}),
      dir_.path());
  EXPECT_EQ(command.run_settings().time_limit, support::ToolTimeLimit(std::chrono::seconds(7)));
  EXPECT_EQ(command.run_settings().failed_homes,
            (support::FailedHomes{.keep = true, .destination = fs::path("/outputs")}));
}

// Making the command succeeds with the bad value; the error comes from run(), and as a
// ToolRunError rather than a FailureException.
TEST_F(ScenarioCommandFromSettings, AMalformedTimeLimitFailsTheRunBeforeTheToolStarts) {
  const ScratchHome records = support::scratch_directory();
  const ScenarioCommand command =
      ScenarioCommand::for_settings(
          settings_of({"QOR_BIN_EXE_mav=" + std::string(FAKE_MAV_EXE), "QOR_TOOL_TIMEOUT=soon"}),
          dir_.path())
          .set_env("FAKE_MAV_RECORD_DIR", records.path().native());
  try {
    (void)command.run();
    FAIL() << "ran the tool";
  } catch (const support::ToolRunError& error) {
    EXPECT_EQ(std::string(error.what()),
              "QOR_TOOL_TIMEOUT must be a whole number of seconds (0 for no limit), not \"soon\"");
  }
  // The fake tool was given this directory for its records, so the directory staying empty is the
  // evidence that it was not started.
  EXPECT_TRUE(fs::is_empty(records.path())) << "the tool started";
}

}  // namespace
