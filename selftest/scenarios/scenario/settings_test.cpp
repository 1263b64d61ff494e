// The scenario settings as an environment gives them, and the settings of
// this process, read once before main.
#include "tests/support/scenario/settings.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "selftest/helpers/scoped_variable.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"
#include "tests/support/tool/tool_command.hpp"

namespace {

namespace fs = std::filesystem;
using support::read_scenario_settings;
using support::ScenarioSettings;
using support::ScratchHome;
using Strings = std::vector<std::string>;

// Without a program path, the tool setting depends on the announcing variable alone. Most tests
// here read other settings and ignore it.
ScenarioSettings settings_of(const Strings& environment) {
  return read_scenario_settings(environment, std::nullopt);
}

struct ScratchParentCase {
  const char* label;
  Strings environment;
  // The directory under which homes are to be created.
  fs::path parent;
};

void PrintTo(const ScratchParentCase& c, std::ostream* os) {
  *os << c.label;
}

class ScratchParent : public testing::TestWithParam<ScratchParentCase> {};

TEST_P(ScratchParent, IsTheFirstTemporaryDirectoryVariableSetAndNotEmpty) {
  EXPECT_EQ(settings_of(GetParam().environment).scratch_parent, GetParam().parent);
}

// The names are tried in the order TEST_TMPDIR, TMPDIR, TMP, TEMP, TEMPDIR, whatever their order
// in the environment, and /tmp is the last resort. An empty value is passed over, not taken as a
// path. If one name occurs twice, its first entry counts. A relative value is returned as it
// stands.
INSTANTIATE_TEST_SUITE_P(
    , ScratchParent,
    testing::Values(
        ScratchParentCase{"TestEngineFirst", {"TMPDIR=/tmpdir", "TEST_TMPDIR=/engine"}, "/engine"},
        ScratchParentCase{"EmptyTestEngineSkipped", {"TEST_TMPDIR=", "TMPDIR=/tmpdir"}, "/tmpdir"},
        ScratchParentCase{"TmpdirBeforeTmp", {"TMP=/tmp2", "TMPDIR=/tmpdir"}, "/tmpdir"},
        ScratchParentCase{"EmptyTmpdirCountsAsUnset", {"TMPDIR=", "TMP=/tmp2"}, "/tmp2"},
        ScratchParentCase{"TempBeforeTempdir", {"TEMPDIR=/tempdir", "TEMP=/temp"}, "/temp"},
        ScratchParentCase{"TempdirLast", {"TEMPDIR=/tempdir"}, "/tempdir"},
        ScratchParentCase{"RelativeKeptForTheHomeToJoin", {"TMPDIR=scratch"}, "scratch"},
        ScratchParentCase{"FirstEntryOfANameCounts", {"TMPDIR=/first", "TMPDIR=/second"}, "/first"},
        ScratchParentCase{"NoneSet", {"PATH=/bin"}, "/tmp"},
        ScratchParentCase{
            "AllEmpty", {"TEST_TMPDIR=", "TMPDIR=", "TMP=", "TEMP=", "TEMPDIR="}, "/tmp"}),
    [](const testing::TestParamInfo<ScratchParentCase>& info) {
      return std::string(info.param.label);
    });

// The settings' parent is where a scenario's home goes; a missing one is
// named by the failure to create the home.
TEST(MissingScratchParent, IsReportedWithThePathTriedByTheHome) {
  const ScratchHome base = support::scratch_directory();
  // A name inside a fresh scratch directory, so it is certain not to exist.
  const fs::path missing = base.path() / "missing";
  const ScenarioSettings settings = settings_of({"TMPDIR=" + missing.native()});
  try {
    // Reading the settings does not test that the directory exists; only creating a home in it
    // fails.
    const ScratchHome home = ScratchHome::create_in(settings.scratch_parent);
    FAIL() << "created " << home.path();
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    // The last six characters of the name tried are not known beforehand, hence a pattern. It has
    // to match the whole message.
    EXPECT_TRUE(std::regex_match(error.what(),
                                 std::regex("failed to create directory \"" + missing.string() +
                                            "/\\.tmp[A-Za-z0-9]{6}\": No such file or directory")))
        << error.what();
  }
}

struct KeepCase {
  const char* label;
  Strings environment;
  bool keep;
};

void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.label;
}

class KeepFailed : public testing::TestWithParam<KeepCase> {};

// The runner's rule for a switch: on when set to anything but "0".
TEST_P(KeepFailed, IsOnWhenTheVariableIsSetToAnythingButZero) {
  EXPECT_EQ(settings_of(GetParam().environment).failed_homes.keep, GetParam().keep);
}

// The value is compared as text, not as a number: "00", an empty value and bytes that are not
// UTF-8 all switch it on. The "Unset" case uses a longer name with the same beginning, which must
// not be taken for the variable.
INSTANTIATE_TEST_SUITE_P(, KeepFailed,
                         testing::Values(KeepCase{"One", {"QOR_KEEP_FAILED=1"}, true},
                                         KeepCase{"AnyOtherValue", {"QOR_KEEP_FAILED=yes"}, true},
                                         KeepCase{"Empty", {"QOR_KEEP_FAILED="}, true},
                                         KeepCase{"TwoZeros", {"QOR_KEEP_FAILED=00"}, true},
                                         KeepCase{"NotUtf8", {"QOR_KEEP_FAILED=\xFF"}, true},
                                         KeepCase{"Zero", {"QOR_KEEP_FAILED=0"}, false},
                                         KeepCase{"Unset", {"QOR_KEEP_FAILEDX=1"}, false}),
                         [](const testing::TestParamInfo<KeepCase>& info) {
                           return std::string(info.param.label);
                         });

struct DestinationCase {
  const char* label;
  Strings environment;
  // Nothing when kept homes have no folder to move to.
  std::optional<fs::path> destination;
};

void PrintTo(const DestinationCase& c, std::ostream* os) {
  *os << c.label;
}

class KeptHomesDestination : public testing::TestWithParam<DestinationCase> {};

TEST_P(KeptHomesDestination, IsTheEnginesOutputsFolderWhenSet) {
  EXPECT_EQ(settings_of(GetParam().environment).failed_homes.destination, GetParam().destination);
}

// An empty value counts as unset. The expected path of the relative case is built when the cases
// are created, but the setting is read when the test runs, so the working directory must be the
// same at both times.
INSTANTIATE_TEST_SUITE_P(
    , KeptHomesDestination,
    testing::Values(DestinationCase{"Unset", {"QOR_KEEP_FAILED=1"}, std::nullopt},
                    DestinationCase{"Empty", {"TEST_UNDECLARED_OUTPUTS_DIR="}, std::nullopt},
                    DestinationCase{"Absolute",
                                    {"TEST_UNDECLARED_OUTPUTS_DIR=/outputs/dir"},
                                    fs::path("/outputs/dir")},
                    // Joined onto the working directory of the read.
                    DestinationCase{"Relative",
                                    {"TEST_UNDECLARED_OUTPUTS_DIR=outputs"},
                                    fs::current_path() / "outputs"}),
    [](const testing::TestParamInfo<DestinationCase>& info) {
      return std::string(info.param.label);
    });

struct TimeLimitCase {
  const char* label;
  Strings environment;
  // Holds one of three things: a number of seconds, nullopt for no limit, or the message that
  // refuses the value.
  support::ToolTimeLimit limit;
};

void PrintTo(const TimeLimitCase& c, std::ostream* os) {
  *os << c.label;
}

class ToolTimeLimitSetting : public testing::TestWithParam<TimeLimitCase> {};

TEST_P(ToolTimeLimitSetting, IsWhatTheVariableGivesOrTheMessageRefusingIt) {
  EXPECT_EQ(settings_of(GetParam().environment).tool_time_limit, GetParam().limit);
}

// Without the variable the limit is 60 seconds, while 0 means none at all. A malformed value does
// not make the read fail: the message is stored in place of the limit, and an empty value is
// refused like any other text that is not a number.
INSTANTIATE_TEST_SUITE_P(
    , ToolTimeLimitSetting,
    testing::Values(
        TimeLimitCase{"Unset", {}, std::chrono::seconds(60)},
        TimeLimitCase{"Seconds", {"QOR_TOOL_TIMEOUT=7"}, std::chrono::seconds(7)},
        TimeLimitCase{"Zero", {"QOR_TOOL_TIMEOUT=0"}, std::nullopt},
        TimeLimitCase{"NotWhole",
                      {"QOR_TOOL_TIMEOUT=1.5"},
                      "QOR_TOOL_TIMEOUT must be a whole number of seconds (0 for no limit), not "
                      "\"1.5\""},
        TimeLimitCase{"Empty",
                      {"QOR_TOOL_TIMEOUT="},
                      "QOR_TOOL_TIMEOUT must be a whole number of seconds (0 for no limit), not "
                      "\"\""}),
    [](const testing::TestParamInfo<TimeLimitCase>& info) {
      return std::string(info.param.label);
    });

struct LauncherCase {
  const char* label;
  std::optional<std::string> value;  // the launcher variable's, or unset
  // The expected setting, which is nullopt both for an unset variable and for a value that is not
  // UTF-8.
  std::optional<std::string> launcher;
};

void PrintTo(const LauncherCase& c, std::ostream* os) {
  *os << c.label;
}

class LauncherSetting : public testing::TestWithParam<LauncherCase> {};

TEST_P(LauncherSetting, IsTheVariablesTextWhenItIsUtf8) {
  Strings environment{"PATH=/bin"};
  if (GetParam().value) {
    // The entry is added only for cases with a value, so that "Unset" has no entry at all and
    // differs from "Empty".
    environment.push_back(std::string(support::launcher_variable()) + "=" + *GetParam().value);
  }
  EXPECT_EQ(settings_of(environment).launcher, GetParam().launcher);
}

// A variable set to nothing gives an empty text, not nullopt, so readers of the setting can tell
// it from an unset one.
INSTANTIATE_TEST_SUITE_P(, LauncherSetting,
                         testing::Values(LauncherCase{"Unset", std::nullopt, std::nullopt},
                                         LauncherCase{"CommandLine", "wrap -q", "wrap -q"},
                                         LauncherCase{"Empty", "", ""},
                                         LauncherCase{"NotUtf8", "wrap\xFF", std::nullopt}),
                         [](const testing::TestParamInfo<LauncherCase>& info) {
                           return std::string(info.param.label);
                         });

// The tool setting is either a path or the message saying why there is none. The prefix keeps the
// two apart when they are compared as strings.
std::string located(const ScenarioSettings& settings) {
  if (const auto* message = std::get_if<std::string>(&settings.tool)) return "failure: " + *message;
  return std::get<fs::path>(settings.tool).native();
}

TEST(ToolSetting, IsTheAnnouncedToolElseTheOneBesideTheProgram) {
  const ScratchHome dir = support::scratch_directory();
  std::ofstream(dir.path() / "mav") << "#!/bin/sh\n";
  std::ofstream(dir.path() / "announced") << "#!/bin/sh\n";
  // This file is not created: only the folder in the path matters, as that is where a tool named
  // "mav" is looked for.
  const fs::path program = dir.path() / "auto_pick_integration";
  // Both tools exist here, so the result shows that the announced one takes precedence.
  EXPECT_EQ(located(read_scenario_settings(
                Strings{"QOR_BIN_EXE_mav=" + (dir.path() / "announced").native()}, program)),
            (dir.path() / "announced").native());
  EXPECT_EQ(located(read_scenario_settings(Strings{"PATH=/bin"}, program)),
            (dir.path() / "mav").native());
}

TEST(ToolSetting, IsTheMessageWhenThereIsNone) {
  const ScratchHome dir = support::scratch_directory();
  // The folder holds no tool, and a variable for another binary does not count as announcing this
  // one; its name is only listed in the help.
  EXPECT_EQ(located(read_scenario_settings(Strings{"QOR_BIN_EXE_mav2=/x"}, dir.path() / "program")),
            "failure: `QOR_BIN_EXE_mav` is unset\nhelp: available binary names are \"mav2\"");
  // An announced path that cannot be used is reported with its own message.
  EXPECT_EQ(located(settings_of({"QOR_BIN_EXE_mav=" + dir.path().native()})),
            "failure: mav binary must be built: \"" + dir.path().native() +
                "\" is a directory, not a regular file");
}

// Each test of this program runs in a process of its own under CTest, so
// what this one sets comes after main began: settings read before main never
// see it, nor the directory a test moves to. The first read here would.
TEST(ScenarioSettingsOfTheProcess, AreReadBeforeMainAndNeverAgain) {
  // Created before TMPDIR is changed below, since temp_directory_path() may consult that variable.
  const ScratchHome elsewhere = ScratchHome::create_in(fs::temp_directory_path());
  const selftest::ScopedVariable outputs("TEST_UNDECLARED_OUTPUTS_DIR", "outputs-set-in-main");
  const selftest::ScopedVariable tmpdir("TMPDIR", elsewhere.path().native());
  const fs::path started_in = fs::current_path();
  // A first read made at this point would join the relative outputs folder to this directory. The
  // test moves back straight after the call, so that the change doesn't outlast it.
  fs::current_path(elsewhere.path());
  const ScenarioSettings& settings = support::scenario_settings();
  fs::current_path(started_in);
  // Both directories are ruled out, because a late read could have joined the relative value to
  // either of them.
  for (const fs::path& directory : {started_in, elsewhere.path()}) {
    EXPECT_NE(settings.failed_homes.destination, directory / "outputs-set-in-main");
  }
  EXPECT_NE(settings.scratch_parent, elsewhere.path());
  // Comparing addresses shows that a second call returns the same object and not a new read with
  // equal values.
  EXPECT_EQ(&support::scenario_settings(), &settings);
}

TEST(ScenarioSettingsOverride, ReplacesTheProcessSettingsWhileItLives) {
  const ScenarioSettings& process = support::scenario_settings();
  {
    // Needs a name: an unnamed temporary would be destroyed at the end of the statement, and the
    // override with it.
    const support::ScenarioSettingsOverride replaced(settings_of({"TMPDIR=/replaced"}));
    EXPECT_EQ(support::scenario_settings().scratch_parent, "/replaced");
  }
  // The block has ended, so the original object must be back, not merely one with equal contents.
  EXPECT_EQ(&support::scenario_settings(), &process);
}

}  // namespace
