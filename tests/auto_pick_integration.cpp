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
#include "runner/abort.hpp"
#include "runner/base/os_error.hpp"
#include "runner/registry.hpp"
#include "runner/run_registry.hpp"
#include "runner/source_location.hpp"
#include "runner/test.hpp"
#include "tests/registry.hpp"
#include "tests/support/live_session.hpp"
#include "tests/support/output_inspection.hpp"
#include "tests/support/scenario_home.hpp"
#include "tests/support/tool_command.hpp"
#include "tests/support/tool_run_error.hpp"
#include "tests/support/unexpected_error.hpp"

namespace auto_pick {
namespace {

using support::LiveSession;
using support::must_succeed;
using support::output_text;
using support::ScenarioHome;
using support::ToolCommand;

constexpr runner::TestOptions kScenario{.test_type = runner::TestType::Integration};

constexpr std::string_view kSessionId = "00000000-0000-4000-8000-000000000000";

constexpr std::string_view kStartupPayload =
    R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";

constexpr std::string_view kTesselPayload =
    R"({"source":"startup","agent_type":"tessel","session_id":"00000000-0000-4000-8000-000000000000"})";

// Runs the hook to its end; an error that keeps it from running fails the test.
process::Result run_hook(const ToolCommand& command,
                         runner::SourceLocation location = runner::SourceLocation::current()) {
  try {
    return command.run();
  } catch (const std::system_error& error) {
    runner::fail("failed to run mav plugin-session-start: " + runner::describe(error), location);
  } catch (support::ToolRunError& error) {
    runner::fail(
        std::move(error.description().insert(0, "failed to run mav plugin-session-start: ")),
        location);
  }
}

// A "clear" event belongs to the reorientation path: even with a live session
// recorded under the payload's session id, nothing of auto-pick may show.
QOR_TEST(coexists_with_lumenfold_reorientation_on_clear, kScenario) {
  const ScenarioHome home;
  const LiveSession session{.mav_id = "phase33-test-clear", .session_id = std::string(kSessionId)};
  must_succeed([&] { session.write(home.path()); });
  const std::string payload =
      std::string(R"({"source":"clear","session_id":")").append(kSessionId).append(R"("})");
  support::require_silent(
      run_hook(ToolCommand::for_home(home.path())
                   .set_env("MAV_SESSION_ID", kSessionId)
                   .set_env("QOR_TRAMPOLINE_GUARD", "1")
                   .set_stdin(payload)),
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
