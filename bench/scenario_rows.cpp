// Row 1: the whole program against four bare spawns of the stand-in tool with
// the same payloads, environments and pipes, and against a shell script that
// makes the same four checks. For information, the parts of the difference:
// the same runs through ToolCommand::run in this process, and the four scratch
// homes in the machine's temporary directory.

#include <stdexcept>

#include "bench/rows.hpp"
#include "bench/sampling.hpp"
#include "bench/spawn.hpp"
#include "process/environment.hpp"
#include "process/run.hpp"
#include "tests/scenario_payloads.hpp"
#include "tests/support/checks/output_inspection.hpp"
#include "tests/support/home/live_session.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"
#include "tests/support/tool/tool_command.hpp"

namespace bench {
namespace {

constexpr int kRounds = 21;

using auto_pick::payloads::kClearPayload;
using auto_pick::payloads::kLiveSessionMavId;
using auto_pick::payloads::kSessionId;
using auto_pick::payloads::kStartupPayload;
using auto_pick::payloads::kTesselPayload;
using support::kAutoPickTag;

// One of the four tool runs: as the scenarios make it, and as a bare spawn.
struct ToolRun {
  support::ToolCommand tool;
  process::Launch bare;
  bool expects_tag;
};

ToolRun tool_run(const support::ToolCommand& tool, bool expects_tag) {
  std::vector<std::string> argv{tool.program()};
  argv.insert(argv.end(), tool.arguments().begin(), tool.arguments().end());
  process::Launch bare =
      launch(std::move(argv), tool.child_environment(process::current_environment()));
  bare.input = tool.payload();
  return {tool, std::move(bare), expects_tag};
}

// The tool runs the four scenarios make, built the way they build them, in
// one home that holds the live session the "clear" scenario lays down.
std::vector<ToolRun> tool_runs(const std::string& mav, const std::filesystem::path& home) {
  const auto base = [&] { return support::ToolCommand::for_tool(mav, home, std::nullopt); };
  return {
      tool_run(base()
                   .set_env("MAV_SESSION_ID", kSessionId)
                   .set_env("QOR_TRAMPOLINE_GUARD", "1")
                   .set_stdin(kClearPayload),
               false),
      tool_run(base().set_stdin(kStartupPayload), true),
      tool_run(base().set_env("MAV_HANDOFF_CHILD", "1").set_stdin(kStartupPayload), false),
      tool_run(base().set_stdin(kTesselPayload), false),
  };
}

void require(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(what);
}

}  // namespace

std::vector<TableRow> scenario_rows(const Programs& programs) {
  const support::ScratchHome home = support::scratch_directory();
  support::LiveSession{.mav_id = std::string(kLiveSessionMavId),
                       .session_id = std::string(kSessionId)}
      .write(home.path());
  const std::vector<ToolRun> runs = tool_runs(programs.mav, home.path());

  process::Launch whole = launch({programs.auto_pick_integration}, process::current_environment());
  whole.environment.push_back("QOR_BIN_EXE_mav=" + programs.mav);
  const process::Launch script =
      launch({"/bin/sh", programs.scenarios_script, programs.mav}, process::current_environment());

  const auto run_whole = [&] {
    process::Result result;
    const double seconds = seconds_of([&] { result = process::run(whole); });
    require(result.status.success(), "auto_pick_integration failed");
    return seconds;
  };
  const auto check = [](const ToolRun& run, const process::Result& result) {
    require(result.status.success(), "mav failed");
    const std::string& out = result.out;
    require((out.find(kAutoPickTag) != std::string::npos) == run.expects_tag,
            "mav answered unexpectedly");
  };
  const auto run_bare = [&] {
    return seconds_of([&] {
      for (const ToolRun& run : runs) {
        check(run, process::run(run.bare));
      }
    });
  };
  // The same runs through ToolCommand::run, in this process: its three pipe
  // threads are what it adds to a bare spawn.
  const auto run_tool_commands = [&] {
    return seconds_of([&] {
      for (const ToolRun& run : runs) {
        check(run, run.tool.run());
      }
    });
  };
  const auto run_script = [&] {
    process::ExitStatus status;
    const double seconds = seconds_of([&] { status = run_quiet(script); });
    require(status.success(), "scenarios.sh failed");
    return seconds;
  };

  // What the file system alone charges the scenarios: their four homes.
  const auto make_homes = [] {
    return seconds_of([] {
      for (int i = 0; i < 4; ++i) support::scratch_directory();
    });
  };

  const Samples samples = measure_interleaved(
      kWarmUps, kRounds, {run_whole, run_bare, run_script, make_homes, run_tool_commands});
  const auto& whole_s = samples[0];
  const auto& bare_s = samples[1];
  const auto& script_s = samples[2];
  const auto& homes_s = samples[3];
  const auto& tool_commands_s = samples[4];
  return {
      with_upper_limit(
          medians("1", "4 scenarios: whole program / 4 bare spawns of mav", whole_s, bare_s),
          median_ratio(whole_s, bare_s), 1.25),
      // The speed-up is the script's time over ours.
      with_lower_limit(
          medians("1", "4 scenarios: shell script / whole program (speed-up)", whole_s, script_s),
          median_ratio(script_s, whole_s), 3.0),
      compared("1", "4 runs of ToolCommand::run in-process / 4 bare spawns of mav", tool_commands_s,
               bare_s),
      compared("1", "4 scratch homes created and deleted / 4 bare spawns of mav", homes_s, bare_s),
  };
}

}  // namespace bench
