// replay.sh runs the tool as ToolCommand ran it: the same program, arguments,
// environment changes, working directory and payload, whatever they hold.
#include "tests/support/tool/replay_script.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "process/environment.hpp"
#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/helpers/scoped_variable.hpp"
#include "tests/support/home/kept_home.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using selftest::ScopedVariable;
using support::ScratchHome;
using support::ToolCommand;

// Shows everything it was given.
constexpr std::string_view kShowingTool = R"tool(#!/bin/sh
printf 'arg=[%s]\n' "$@"
printf 'cwd=[%s]\n' "$(pwd)"
for name in QOR_HOME SET_VALUE MAV_HANDOFF_CHILD KEPT; do
  if printenv "$name" >/dev/null; then
    printf '%s=[%s]\n' "$name" "$(printenv "$name")"
  else
    printf '%s unset\n' "$name"
  fi
done
echo "to stderr" >&2
cat
exit 3
)tool";

const std::string kValue = "it's $HOME `false` \\ \"q\"\nsecond line";
const std::string kPayload("{\"source\":\"startup\"}\0'$x' no final line feed", 44);

using selftest::read_file;

std::map<std::string, std::string> environment_map() {
  std::map<std::string, std::string> env;
  for (const std::string& entry : process::current_environment()) {
    env.emplace(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
  }
  return env;
}

class ReplayScript : public testing::TestWithParam<std::optional<std::string>> {
 protected:
  ReplayScript() {
    std::ofstream(tool_) << kShowingTool;
    fs::permissions(tool_, fs::perms::owner_all);
  }

  const ScratchHome tools_ = support::scratch_directory();
  const fs::path tool_ = tools_.path() / "it's a tool";
  const ScratchHome home_ = support::scratch_directory();
};

TEST_P(ReplayScript, RunsTheToolAsTheCommandDid) {
  const ScopedVariable handoff("MAV_HANDOFF_CHILD", "outer");
  const ScopedVariable kept("KEPT", "kept");
  ToolCommand command = ToolCommand::for_tool(tool_, home_.path(), GetParam());
  command.set_env("SET_VALUE", kValue).set_stdin(kPayload);
  const process::Result original = command.run();
  ASSERT_NE(original.out.find("SET_VALUE=[" + kValue + "]\n"), std::string::npos) << original.out;
  ASSERT_NE(original.out.find("MAV_HANDOFF_CHILD unset\nKEPT=[kept]\n"), std::string::npos);
  ASSERT_TRUE(original.out.ends_with(kPayload));

  const fs::path script = home_.path() / support::kReplayScriptName;
  std::ofstream(script) << support::replay_script(command, fs::current_path());
  std::ofstream(home_.path() / support::kReplayPayloadName, std::ios::binary) << kPayload;
  // Started from another directory, as a person would.
  const process::Result replayed = selftest::run_program(
      "/bin/sh", {"-c", "cd / && exec sh \"$0\"", script.native()}, environment_map());
  EXPECT_EQ(replayed.out, original.out);
  EXPECT_EQ(replayed.err, original.err);
  EXPECT_EQ(replayed.status.code, 3);
}

INSTANTIATE_TEST_SUITE_P(, ReplayScript, testing::Values(std::nullopt, "env"),
                         [](const testing::TestParamInfo<std::optional<std::string>>& info) {
                           return std::string(info.param ? "ThroughALauncherInPath" : "Directly");
                         });

// Started by a relative path, as `sh home/replay.sh` from the home's parent,
// the script finds its payload whatever CDPATH holds.
TEST(ReplayScriptByRelativePath, FindsItsPayloadWhateverCdpathHolds) {
  const ScratchHome parent = support::scratch_directory();
  const ScratchHome decoys = support::scratch_directory();
  const fs::path home = parent.path() / "home";
  // A directory of the same name elsewhere, without a payload.
  fs::create_directory(home);
  fs::create_directory(decoys.path() / "home");
  const fs::path tool = decoys.path() / "echoing tool";
  std::ofstream(tool) << "#!/bin/sh\nexec cat\n";
  fs::permissions(tool, fs::perms::owner_all);
  ToolCommand command = ToolCommand::for_tool(tool, home, std::nullopt);
  command.set_stdin(kPayload);
  std::ofstream(home / support::kReplayScriptName) << support::replay_script(command, "/");
  std::ofstream(home / support::kReplayPayloadName, std::ios::binary) << kPayload;

  for (const std::string& cdpath :
       {std::string(), parent.path().native(), decoys.path().native(), ":" + decoys.path().native(),
        decoys.path().native() + ":" + parent.path().native()}) {
    std::map<std::string, std::string> env = environment_map();
    env["CDPATH"] = cdpath;
    const process::Result replayed = selftest::run_program(
        "/bin/sh", {"-c", "cd \"$0\" && exec sh home/replay.sh", parent.path().native()}, env);
    EXPECT_EQ(replayed.out, kPayload) << "CDPATH=" << cdpath;
    EXPECT_EQ(replayed.err, "") << "CDPATH=" << cdpath;
    EXPECT_EQ(replayed.status.code, 0) << "CDPATH=" << cdpath;
  }
}

// The script and the payload are written into the home after a run only
// when failed homes are kept.
TEST(ReplayOnExit, WritesTheScriptAndPayloadOnlyWhenFailedHomesAreKept) {
  for (const bool keep : {true, false}) {
    const ScratchHome home = support::scratch_directory();
    ToolCommand::for_tool("/bin/true", home.path(), std::nullopt)
        .set_stdin(kPayload)
        .run({.failed_homes = {.keep = keep}});
    EXPECT_EQ(fs::exists(home.path() / support::kReplayScriptName), keep) << keep;
    EXPECT_EQ(read_file(home.path() / support::kReplayPayloadName), keep ? kPayload : "");
  }
}

// Shows the variables that name the home, then the payload.
constexpr std::string_view kHomeShowingTool = R"tool(#!/bin/sh
printf 'QOR_HOME=[%s]\nHOME=[%s]\nUSERPROFILE=[%s]\n' "$QOR_HOME" "$HOME" "$USERPROFILE"
exec cat
)tool";

// A home moved after the run, as kept homes are into a test engine's
// outputs: the script names the folder it is in, wherever that is now.
TEST(ReplayScriptFromItsFolder, NamesTheMovedHomeInEveryVariableSetToIt) {
  const ScratchHome tools = support::scratch_directory();
  const fs::path tool = tools.path() / "home showing tool";
  std::ofstream(tool) << kHomeShowingTool;
  fs::permissions(tool, fs::perms::owner_all);
  const ScratchHome outputs = support::scratch_directory();
  const ScratchHome home = support::scratch_directory();
  ToolCommand command = ToolCommand::for_tool(tool, home.path(), std::nullopt);
  command.set_stdin(kPayload);
  std::ofstream(home.path() / support::kReplayScriptName)
      << support::replay_script(command, fs::current_path(), support::HomeReference::kScriptFolder);
  std::ofstream(home.path() / support::kReplayPayloadName, std::ios::binary) << kPayload;
  const fs::path moved = outputs.path() / "it's moved";
  fs::rename(home.path(), moved);

  const process::Result replayed = selftest::run_program(
      "/bin/sh", {"-c", "cd / && exec sh \"$0\"", (moved / "replay.sh").native()},
      environment_map());
  EXPECT_EQ(replayed.out, "QOR_HOME=[" + moved.native() + "]\nHOME=[" + moved.native() +
                              "]\nUSERPROFILE=[" + moved.native() + "]\n" + kPayload);
  EXPECT_EQ(replayed.err, "");
  EXPECT_EQ(replayed.status.code, 0);
}

// Only a test engine's outputs folder, where kept homes move to, makes the
// script name its own folder; otherwise it is the script as it always was.
TEST(ReplayOnExit, NamesTheHomeByTheScriptsFolderOnlyWhenKeptHomesMove) {
  for (const std::optional<fs::path>& outputs :
       {std::optional<fs::path>("/outputs"), std::optional<fs::path>()}) {
    const ScratchHome home = support::scratch_directory();
    ToolCommand command = ToolCommand::for_tool("/bin/true", home.path(), std::nullopt);
    command.set_stdin(kPayload).run({.failed_homes = {.keep = true, .destination = outputs}});
    const support::HomeReference reference =
        outputs ? support::HomeReference::kScriptFolder : support::HomeReference::kAsRun;
    const std::string script = read_file(home.path() / support::kReplayScriptName);
    EXPECT_EQ(script, support::replay_script(command, fs::current_path(), reference))
        << outputs.value_or("unset");
    EXPECT_EQ(script.find(home.path().native()) == std::string::npos,
              reference == support::HomeReference::kScriptFolder)
        << script;
  }
}

}  // namespace
