// Integration tests of `mav plugin-session-start`, the session-start hook:
// auto-pick on a clean start, and silence about it everywhere else.
//
// Every scenario takes the environment lock, creates a scratch home, points
// QOR_HOME at it, runs the tool and judges what it printed. Each resource is a
// scope-bound object, released in reverse order however the body ends. A tool
// killed by a signal fails every scenario: a crash is no answer, even where
// silence is asked for.

#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "process/result.hpp"
#include "runner/fail.hpp"
#include "runner/os_error_text.hpp"
#include "runner/registry.hpp"
#include "runner/run_registry.hpp"
#include "runner/source_location.hpp"
#include "runner/test.hpp"
#include "tests/registry.hpp"
#include "tests/scenario_payloads.hpp"
#include "tests/support/checks/output_inspection.hpp"
#include "tests/support/checks/unexpected_error.hpp"
#include "tests/support/home/live_session.hpp"
#include "tests/support/scenario/scenario_command.hpp"
#include "tests/support/scenario/scenario_home.hpp"
#include "tests/support/tool/tool_run_error.hpp"

namespace auto_pick {
namespace {

using support::LiveSession;
using support::must_succeed;
using support::output_text;
using support::ScenarioHome;
using ToolCommand = support::ScenarioCommand;

constexpr runner::TestOptions kScenario{.test_type = runner::TestType::Integration};

// What the scenarios hand the tool, shared with the benchmarks that make the
// same runs.
using payloads::kClearPayload;
using payloads::kLiveSessionMavId;
using payloads::kSessionId;
using payloads::kStartupPayload;
using payloads::kTesselPayload;

// Runs the hook to its end; an error that keeps it from running fails the test.
process::Result run_hook(const ToolCommand& command,
                         runner::SourceLocation location = runner::SourceLocation::current()) {
  try {
    return command.run();
  } catch (const std::system_error& error) {
    runner::fail(std::string(support::kFailedToRunLeadIn) + runner::describe(error), location);
  } catch (support::ToolRunError& error) {
    // The description keeps room for the lead-in: the output it quotes is not copied.
    runner::fail(std::move(error.description().insert(0, support::kFailedToRunLeadIn)), location);
  }
}

// A "clear" event belongs to the reorientation path: even with a live session
// recorded under the payload's session id, nothing of auto-pick may show.
QOR_TEST(coexists_with_lumenfold_reorientation_on_clear, kScenario) {
  const ScenarioHome home;
  const LiveSession session{std::string(kLiveSessionMavId), std::string(kSessionId)};
  must_succeed([&] { session.write(home.path()); });
  // The payload names the recorded session: only its "clear" source keeps
  // auto-pick away.
  support::require_silent(
      run_hook(ToolCommand::for_home(home.path())
                   .set_env("MAV_SESSION_ID", kSessionId)
                   .set_env("QOR_TRAMPOLINE_GUARD", "1")
                   .set_stdin(kClearPayload)),
      {.stdout_lead_in = "source=clear must NOT emit <qor-live-auto-pick> (disjointness with "
                         "reorientation path); got stdout:\n",
       .stderr_lead_in = "source=clear path must be SILENT on auto-pick stderr; got stderr:\n"});
}

// A plain start in an empty home: the tool succeeds and answers with the
// SessionStart envelope carrying the auto-pick tag on one line.
QOR_TEST(emits_auto_pick_on_clean_startup, kScenario) {
  const ScenarioHome home;
  process::Result output = run_hook(ToolCommand::for_home(home.path()).set_stdin(kStartupPayload));
  std::string stdout_text = output_text(std::move(output.out));
  std::string stderr_text = output_text(std::move(output.err));
  support::require_exit_success(output, stderr_text);
  const std::string_view envelope = support::find_auto_pick_envelope(stdout_text, stderr_text);
  support::require_session_start_envelope(envelope);
}

// A hand-off child must not auto-pick, and must say nothing about it.
QOR_TEST(rejects_silently_when_handoff_child, kScenario) {
  const ScenarioHome home;
  support::require_silent(
      run_hook(ToolCommand::for_home(home.path())
                   .set_env("MAV_HANDOFF_CHILD", "1")
                   .set_stdin(kStartupPayload)),
      {.stdout_lead_in =
           "MAV_HANDOFF_CHILD=1 must reject <qor-live-auto-pick> emission; got stdout:\n",
       .stderr_lead_in = "MAV_HANDOFF_CHILD=1 rejection must be SILENT on stderr; got stderr:\n"});
}

// A session of the tessel wrapper must not auto-pick, and must say nothing
// about it.
QOR_TEST(rejects_tessel_wrapper_agent_type, kScenario) {
  const ScenarioHome home;
  support::require_silent(
      run_hook(ToolCommand::for_home(home.path()).set_stdin(kTesselPayload)),
      {.stdout_lead_in = "tessel-wrapper session must NOT emit <qor-live-auto-pick>; got stdout:\n",
       .stderr_lead_in = "tessel-wrapper rejection must be SILENT on stderr; got stderr:\n"});
}

}  // namespace

constexpr std::array<runner::TestEntry, 4> registry{
    coexists_with_lumenfold_reorientation_on_clear_entry,
    emits_auto_pick_on_clean_startup_entry,
    rejects_silently_when_handoff_child_entry,
    rejects_tessel_wrapper_agent_type_entry,
};

}  // namespace auto_pick

// The self-tests compile the scenarios into a test program of their own.
#ifndef AUTO_PICK_SCENARIOS_WITHOUT_MAIN
int main() {
  runner::run_registry(auto_pick::registry);
}
#endif
