/*
 * Checks how the tool is found and how its command line, environment and input are put together,
 * without starting a process. locate_tool works on the environment strings and program path handed
 * to it and yields either a path or a failure text, which a helper folds into one string for
 * comparison. ToolCommand is built with for_tool, altered through its setters and examined through
 * its accessors. The files that stand for tools are placed in scratch directories that vanish with
 * each test.
 */
#include "tests/support/tool/tool_command.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::locate_tool;
using support::ScratchHome;
using support::ToolCommand;
using Change = ToolCommand::VariableChange;
using Strings = std::vector<std::string>;

// The failure text for an environment in which no executable is announced at all. If others are
// announced, the help line lists their names instead.
const std::string kNoneAnnounced =
    "`QOR_BIN_EXE_mav` is unset\n"
    "help: if this is running within a unit test, move it to an integration test to gain access "
    "to `QOR_BIN_EXE_mav`";

// The file gets no execute permission, and the tests still expect it to be found: the lookup does
// not ask for that bit.
void touch(const fs::path& path) {
  std::ofstream(path) << "#!/bin/sh\n";
}

// The prefix keeps the two outcomes apart, so a failure text cannot pass for a path, and a
// mismatch shows the message in the test's output.
std::string located_path(const std::variant<fs::path, std::string>& located) {
  if (const auto* message = std::get_if<std::string>(&located)) return "failure: " + *message;
  return std::get<fs::path>(located).string();
}

TEST(LocateTool, AnnouncedPathWinsOverTheOutputDirectory) {
  const ScratchHome dir = support::scratch_directory();
  touch(dir.path() / "mav");
  touch(dir.path() / "announced");
  // Both files exist, so only the order of preference decides the result.
  const Strings environment{"PATH=/bin", "QOR_BIN_EXE_mav=" + (dir.path() / "announced").string()};
  EXPECT_EQ(located_path(locate_tool(environment, dir.path() / "auto_pick_integration")),
            (dir.path() / "announced").string());
}

TEST(LocateTool, FallsBackToTheToolBesideTheProgram) {
  const ScratchHome dir = support::scratch_directory();
  touch(dir.path() / "mav");
  // The program file itself is not created; its path serves only to name the directory to search.
  EXPECT_EQ(located_path(locate_tool(Strings{"PATH=/bin"}, dir.path() / "auto_pick_integration")),
            (dir.path() / "mav").string());
}

TEST(LocateTool, ProgramInDepsLooksInTheParentDirectory) {
  const ScratchHome dir = support::scratch_directory();
  fs::create_directory(dir.path() / "deps");
  touch(dir.path() / "mav");
  EXPECT_EQ(located_path(locate_tool(Strings{}, dir.path() / "deps" / "auto_pick_integration")),
            (dir.path() / "mav").string());
}

// The mirror image of the previous case: a tool that lies in deps is passed over, even though it
// is right beside the program.
TEST(LocateTool, ProgramInDepsDoesNotLookInDepsItself) {
  const ScratchHome dir = support::scratch_directory();
  fs::create_directory(dir.path() / "deps");
  touch(dir.path() / "deps" / "mav");
  EXPECT_EQ(located_path(locate_tool(Strings{}, dir.path() / "deps" / "auto_pick_integration")),
            "failure: " + kNoneAnnounced);
}

TEST(LocateTool, NothingFoundNamesTheAnnouncedExecutablesInEnvironmentOrder) {
  // The names must come out as zeta, alpha, which is not sorted order. The entry whose name is not
  // valid UTF-8 is left out, and so is the one that lacks the final underscore of the prefix.
  const Strings environment{"QOR_BIN_EXE_zeta=/z", "PATH=/bin", "QOR_BIN_EXE_alpha=/a",
                            "QOR_BIN_EXE_\xFF=/skipped", "QOR_BIN_EXE=/not-announcing"};
  EXPECT_EQ(located_path(locate_tool(environment, std::nullopt)),
            "failure: `QOR_BIN_EXE_mav` is unset\n"
            "help: available binary names are \"zeta\", \"alpha\"");
}

TEST(LocateTool, NothingFoundAndNothingAnnouncedGivesTheUnitTestHelp) {
  const ScratchHome empty = support::scratch_directory();
  EXPECT_EQ(located_path(locate_tool(Strings{"PATH=/bin"}, empty.path() / "program")),
            "failure: " + kNoneAnnounced);
  EXPECT_EQ(located_path(locate_tool(Strings{}, std::nullopt)), "failure: " + kNoneAnnounced);
}

TEST(LocateTool, CandidateThatIsADirectoryMustBeBuilt) {
  const ScratchHome dir = support::scratch_directory();
  fs::create_directory(dir.path() / "mav");
  // The same text is expected whether the directory was found beside the program or was announced.
  // It does not count as nothing found, which would give the help about unset variables.
  const std::string expected = "failure: mav binary must be built: \"" +
                               (dir.path() / "mav").string() +
                               "\" is a directory, not a regular file";
  EXPECT_EQ(located_path(locate_tool(Strings{}, dir.path() / "program")), expected);
  EXPECT_EQ(located_path(locate_tool(Strings{"QOR_BIN_EXE_mav=" + (dir.path() / "mav").string()},
                                     std::nullopt)),
            expected);
}

TEST(LocateTool, AnnouncedPathThatDoesNotExistMustBeBuilt) {
  // An announced path that is missing is reported as such, not as unset. Quotation marks inside
  // the path are escaped in the message.
  EXPECT_EQ(located_path(locate_tool(Strings{"QOR_BIN_EXE_mav=/no/such/\"mav\""}, std::nullopt)),
            "failure: mav binary must be built: \"/no/such/\\\"mav\\\"\" does not exist");
}

TEST(ToolCommand, BaseCommandRunsTheToolWithTheSubcommandAndEightChanges) {
  const ToolCommand command = ToolCommand::for_tool("/bin/mav", "/tmp/.tmpHOME01", std::nullopt);
  EXPECT_EQ(command.program(), "/bin/mav");
  EXPECT_EQ(command.arguments(), Strings{"plugin-session-start"});
  // The vectors are compared in order, and later tests rely on these positions. A change without a
  // value removes the variable from the child's environment; the three home variables all lead to
  // the scratch home.
  EXPECT_EQ(command.variable_changes(),
            (std::vector<Change>{{"QOR_HOME", "/tmp/.tmpHOME01"},
                                 {"HOME", "/tmp/.tmpHOME01"},
                                 {"USERPROFILE", "/tmp/.tmpHOME01"},
                                 {"MAV_HANDOFF_CHILD", std::nullopt},
                                 {"QOR_TRAMPOLINE_GUARD", std::nullopt},
                                 {"MAV_ECHO_COMMUNE", std::nullopt},
                                 {"MAV_SKIP_RESUME", std::nullopt},
                                 {"CLAUDE_CODE_TEAM_NAME", std::nullopt}}));
  EXPECT_EQ(command.payload(), "");
}

struct LauncherCase {
  std::string launcher;
  std::string program;
  Strings arguments;
};

// Prints only the launcher, quoted, so that an empty one or a trailing blank can be seen in a
// failure.
void PrintTo(const LauncherCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.launcher);
}

class ToolCommandLauncher : public testing::TestWithParam<LauncherCase> {};

// Blanks are not merged: "run  two" splits into "run", "" and "two", and "run " leaves an empty
// argument behind. An empty launcher still counts as one and gives an empty program name. The
// tool's path and subcommand follow the launcher's own words.
TEST_P(ToolCommandLauncher, SplitsAtEverySingleBlank) {
  const ToolCommand command = ToolCommand::for_tool("/b/mav", "/h", GetParam().launcher);
  EXPECT_EQ(command.program(), GetParam().program);
  EXPECT_EQ(command.arguments(), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    , ToolCommandLauncher,
    testing::Values(LauncherCase{"qemu-x86_64", "qemu-x86_64", {"/b/mav", "plugin-session-start"}},
                    LauncherCase{"run -a b", "run", {"-a", "b", "/b/mav", "plugin-session-start"}},
                    LauncherCase{"run  two", "run", {"", "two", "/b/mav", "plugin-session-start"}},
                    LauncherCase{"run ", "run", {"", "/b/mav", "plugin-session-start"}},
                    LauncherCase{"", "", {"/b/mav", "plugin-session-start"}}));

TEST(ToolCommand, LauncherVariableIsNamedForTheBuildPlatform) {
  const std::string_view name = support::launcher_variable();
  EXPECT_TRUE(name.starts_with("QOR_LAUNCHER_")) << name;
  // Compares with the ASCII range directly, which does not depend on the locale.
  for (const char c : name) EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(name, "QOR_LAUNCHER_LINUX_X86_64");
#endif
}

TEST(ToolCommand, LaterChangeOfANameReplacesTheEarlierInPlace) {
  ToolCommand command = ToolCommand::for_tool("/bin/mav", "/h", std::nullopt);
  command.set_env("MAV_HANDOFF_CHILD", "1").set_env("EXTRA", "a").set_env("EXTRA", "b");
  const std::vector<Change>& changes = command.variable_changes();
  // Eight changes from for_tool plus one for EXTRA, whose second setting replaced the first.
  // MAV_HANDOFF_CHILD stays at index 3 and turns from a removal into a value.
  ASSERT_EQ(changes.size(), 9u);
  EXPECT_EQ(changes[3], (Change{"MAV_HANDOFF_CHILD", "1"}));
  EXPECT_EQ(changes[8], (Change{"EXTRA", "b"}));
}

TEST(ToolCommand, KeepsItsOwnCopyOfThePayload) {
  ToolCommand command = ToolCommand::for_tool("/bin/mav", "/h", std::nullopt);
  std::string payload = "{\"source\":\"startup\"}";
  command.set_stdin(payload);
  payload.assign("changed");
  EXPECT_EQ(command.payload(), "{\"source\":\"startup\"}");
  // The length is given because a string built from the literal alone would end at the NUL. The
  // second payload replaces the first instead of being added to it.
  command.set_stdin(std::string("\0\xFF", 2));
  EXPECT_EQ(command.payload(), std::string("\0\xFF", 2));
}

TEST(ToolCommand, ChildEnvironmentAppliesTheChangesToTheBase) {
  ToolCommand command = ToolCommand::for_tool("/bin/mav", "/h", std::nullopt);
  command.set_env("QOR_TRAMPOLINE_GUARD", "1").set_env("MAV_SESSION_ID", "S");
  // Contains the near misses: a value with its own equals sign, a variable set to nothing, and
  // MAV_SESSION_IDX, which merely begins like the changed MAV_SESSION_ID.
  const Strings base{"PATH=/bin",         "QOR_HOME=/old",        "MAV_ECHO_COMMUNE=1",
                     "KEEP=a=b",          "MAV_SKIP_RESUME=",     "CLAUDE_CODE_TEAM_NAME=t",
                     "HOME=/root",        "MAV_HANDOFF_CHILD=0",  "QOR_TRAMPOLINE_GUARD=0",
                     "MAV_SESSION_IDX=x", "USERPROFILE=C:\\Users"};
  // Every name with a change is dropped from the base, and the rest keep their order. Then the
  // changes that have a value follow in the order of the change list, so the guard, which already
  // had a place there, comes before the new MAV_SESSION_ID.
  EXPECT_EQ(command.child_environment(base),
            (Strings{"PATH=/bin", "KEEP=a=b", "MAV_SESSION_IDX=x", "QOR_HOME=/h", "HOME=/h",
                     "USERPROFILE=/h", "QOR_TRAMPOLINE_GUARD=1", "MAV_SESSION_ID=S"}));
}

}  // namespace
