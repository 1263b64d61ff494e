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

#include "runner/abort.hpp"
#include "runner/base/os_error.hpp"
#include "runner/registry.hpp"
#include "runner/run_registry.hpp"
#include "runner/source_location.hpp"
#include "tests/registry.hpp"
#include "tests/support/env_lock.hpp"
#include "tests/support/home_var_guard.hpp"
#include "tests/support/live_session.hpp"
#include "tests/support/output_inspection.hpp"
#include "tests/support/scratch_home.hpp"
#include "tests/support/tool_command.hpp"
#include "tests/support/tool_run_error.hpp"
#include "tests/support/unexpected_error.hpp"

namespace auto_pick {
namespace {

using support::EnvLock;
using support::HomeVarGuard;
using support::LiveSession;
using support::must_succeed;
using support::output_text;
using support::require_absent;
using support::ScratchHome;
using support::ToolCommand;
using support::ToolOutput;

constexpr std::string_view kSessionId = "00000000-0000-4000-8000-000000000000";

constexpr std::string_view kStartupPayload =
    R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";

constexpr std::string_view kTesselPayload =
    R"({"source":"startup","agent_type":"tessel","session_id":"00000000-0000-4000-8000-000000000000"})";

// Runs the hook to its end; an error that keeps it from running fails the test.
ToolOutput run_hook(const ToolCommand& command,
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
void coexists_with_lumenfold_reorientation_on_clear() {
  const EnvLock::Hold env_hold = EnvLock::acquire();
  const auto home = must_succeed([] { return ScratchHome::create(); });
  const auto home_var = HomeVarGuard::install(home.path());
  const LiveSession session{.mav_id = "phase33-test-clear", .session_id = std::string(kSessionId)};
  must_succeed([&] { session.write(home.path()); });
  const std::string payload =
      std::string(R"({"source":"clear","session_id":")").append(kSessionId).append(R"("})");
  ToolOutput output = run_hook(ToolCommand::for_home(home.path())
                                   .set_env("MAV_SESSION_ID", kSessionId)
                                   .set_env("QOR_TRAMPOLINE_GUARD", "1")
                                   .set_stdin(payload));
  std::string stdout_text = output_text(std::move(output.stdout_bytes));
  std::string stderr_text = output_text(std::move(output.stderr_bytes));
  require_absent(stdout_text, support::kAutoPickTag,
                 "source=clear must NOT emit <qor-live-auto-pick> (disjointness with "
                 "reorientation path); got stdout:\n");
  require_absent(stderr_text, support::kAutoPickWord,
                 "source=clear path must be SILENT on auto-pick stderr; got stderr:\n");
  support::require_not_killed(output, stdout_text, stderr_text);
}

// A plain start in an empty home: the tool succeeds and answers with the
// SessionStart envelope carrying the auto-pick tag on one line.
void emits_auto_pick_on_clean_startup() {
  const EnvLock::Hold env_hold = EnvLock::acquire();
  const auto home = must_succeed([] { return ScratchHome::create(); });
  const auto home_var = HomeVarGuard::install(home.path());
  ToolOutput output = run_hook(ToolCommand::for_home(home.path()).set_stdin(kStartupPayload));
  std::string stdout_text = output_text(std::move(output.stdout_bytes));
  std::string stderr_text = output_text(std::move(output.stderr_bytes));
  support::require_exit_success(output, stderr_text);
  const std::string_view envelope = support::find_auto_pick_envelope(stdout_text, stderr_text);
  support::require_session_start_envelope(envelope);
}

// A hand-off child must not auto-pick, and must say nothing about it.
void rejects_silently_when_handoff_child() {
  const EnvLock::Hold env_hold = EnvLock::acquire();
  const auto home = must_succeed([] { return ScratchHome::create(); });
  const auto home_var = HomeVarGuard::install(home.path());
  ToolOutput output = run_hook(ToolCommand::for_home(home.path())
                                   .set_env("MAV_HANDOFF_CHILD", "1")
                                   .set_stdin(kStartupPayload));
  std::string stdout_text = output_text(std::move(output.stdout_bytes));
  std::string stderr_text = output_text(std::move(output.stderr_bytes));
  require_absent(stdout_text, support::kAutoPickTag,
                 "MAV_HANDOFF_CHILD=1 must reject <qor-live-auto-pick> emission; got stdout:\n");
  require_absent(stderr_text, support::kAutoPickWord,
                 "MAV_HANDOFF_CHILD=1 rejection must be SILENT on stderr; got stderr:\n");
  support::require_not_killed(output, stdout_text, stderr_text);
}

// A session of the tessel wrapper must not auto-pick, and must say nothing
// about it.
void rejects_tessel_wrapper_agent_type() {
  const EnvLock::Hold env_hold = EnvLock::acquire();
  const auto home = must_succeed([] { return ScratchHome::create(); });
  const auto home_var = HomeVarGuard::install(home.path());
  ToolOutput output = run_hook(ToolCommand::for_home(home.path()).set_stdin(kTesselPayload));
  std::string stdout_text = output_text(std::move(output.stdout_bytes));
  std::string stderr_text = output_text(std::move(output.stderr_bytes));
  require_absent(stdout_text, support::kAutoPickTag,
                 "tessel-wrapper session must NOT emit <qor-live-auto-pick>; got stdout:\n");
  require_absent(stderr_text, support::kAutoPickWord,
                 "tessel-wrapper rejection must be SILENT on stderr; got stderr:\n");
  support::require_not_killed(output, stdout_text, stderr_text);
}

constexpr runner::TestEntry integration_test(std::string_view name, unsigned line, unsigned col,
                                             void (*body)()) {
  return runner::TestEntry{
      .name = name,
      .source_path = "tests/auto_pick_integration.cpp",
      .start_line = line,
      .start_col = col,
      .end_line = line,
      .end_col = col + static_cast<unsigned>(name.size()),
      .test_type = runner::TestType::Integration,
      .body = body,
  };
}

}  // namespace

// Positions are those of the function names above, kept true by a self-test.
constexpr std::array<runner::TestEntry, 4> registry{
    integration_test("coexists_with_lumenfold_reorientation_on_clear", 68, 6,
                     coexists_with_lumenfold_reorientation_on_clear),
    integration_test("emits_auto_pick_on_clean_startup", 92, 6, emits_auto_pick_on_clean_startup),
    integration_test("rejects_silently_when_handoff_child", 105, 6,
                     rejects_silently_when_handoff_child),
    integration_test("rejects_tessel_wrapper_agent_type", 123, 6,
                     rejects_tessel_wrapper_agent_type),
};

}  // namespace auto_pick

// The self-tests compile the scenarios into a test program of their own.
#ifndef AUTO_PICK_SCENARIOS_WITHOUT_MAIN
int main() {
  runner::run_registry(auto_pick::registry);
}
#endif
