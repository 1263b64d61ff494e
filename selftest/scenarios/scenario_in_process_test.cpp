// The scenario bodies called directly, in this process: what they leave of
// the process environment and of the temporary directory, whether they pass
// or fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/exec/print_capture.hpp"
#include "runner/fail.hpp"
#include "selftest/helpers/scoped_variable.hpp"
#include "tests/registry.hpp"
#include "tests/support/home/live_session.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"
#include "tests/support/scenario/settings.hpp"

namespace {

namespace fs = std::filesystem;
using selftest::ScopedVariable;
using support::ScratchHome;

const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<qor-live-auto-pick>"}})"
    "\n";

void (*body_of(std::string_view name))() {
  for (const runner::TestEntry& entry : auto_pick::registry) {
    if (entry.name == name) return entry.body;
  }
  return nullptr;
}

std::optional<std::string> qor_home() {
  const char* value = std::getenv("QOR_HOME");
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// The abort message of the scenario, or nothing when it passed. Its failure
// text is kept out of the console.
std::optional<std::string> run_scenario(std::string_view name) {
  void (*body)() = body_of(name);
  if (body == nullptr) return "no scenario named " + std::string(name);
  runner::set_current_capture(std::make_shared<runner::CaptureBuffer>());
  std::optional<std::string> failure;
  try {
    body();
  } catch (const runner::FailureException& error) {
    failure = error.message();
  }
  runner::set_current_capture(nullptr);
  return failure;
}

// Runs scenarios with their scratch homes in a temporary directory of the
// test's own, against the tool the test names.
class ScenarioInProcess : public testing::Test {
 protected:
  // The scenarios' settings while the result lives.
  support::ScenarioSettingsOverride settings_for(const std::string& tool) const {
    return support::ScenarioSettingsOverride(support::read_scenario_settings(
        std::vector<std::string>{"QOR_BIN_EXE_mav=" + tool, "TMPDIR=" + temp_.path().native()},
        std::nullopt));
  }

  const ScratchHome temp_ = support::scratch_directory();
};

struct EnvironmentCase {
  std::string scenario;
  bool tool_passes;
  std::optional<std::string> qor_home_before;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) {
  *os << c.scenario << (c.tool_passes ? " passing" : " failing") << ", QOR_HOME "
      << c.qor_home_before.value_or("unset");
}

class ScenarioLeavesNoTrace : public ScenarioInProcess,
                              public testing::WithParamInterface<EnvironmentCase> {};

TEST_P(ScenarioLeavesNoTrace, QorHomeIsRestoredAndTheScratchHomeIsGone) {
  const EnvironmentCase& c = GetParam();
  // The failing tool answers every event with the tag and exit status 1,
  // which fails each of the four scenarios.
  const auto settings = settings_for(c.tool_passes ? MAV_EXE : FAKE_MAV_EXE);
  const ScopedVariable answer{"FAKE_MAV_ANSWER", kEnvelope};
  const ScopedVariable always{"FAKE_MAV_ALWAYS_ANSWER", "1"};
  const ScopedVariable exit_status{"FAKE_MAV_EXIT", "1"};
  const ScopedVariable home{"QOR_HOME", c.qor_home_before};

  const std::optional<std::string> failure = run_scenario(c.scenario);
  EXPECT_EQ(failure.has_value(), !c.tool_passes) << failure.value_or("passed");
  EXPECT_EQ(qor_home(), c.qor_home_before);
  EXPECT_TRUE(fs::is_empty(temp_.path())) << "the scratch home stayed behind";
}

std::vector<EnvironmentCase> environment_cases() {
  std::vector<EnvironmentCase> cases;
  for (const char* scenario :
       {"coexists_with_lumenfold_reorientation_on_clear", "emits_auto_pick_on_clean_startup",
        "rejects_silently_when_handoff_child", "rejects_tessel_wrapper_agent_type"}) {
    for (const bool tool_passes : {true, false}) {
      cases.push_back({scenario, tool_passes, "/home/user/.qor"});
      cases.push_back({scenario, tool_passes, std::nullopt});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, ScenarioLeavesNoTrace, testing::ValuesIn(environment_cases()),
                         [](const testing::TestParamInfo<EnvironmentCase>& info) {
                           return info.param.scenario +
                                  (info.param.tool_passes ? "_Passes" : "_Fails") +
                                  (info.param.qor_home_before ? "_QorHomeSet" : "_QorHomeUnset");
                         });

TEST_F(ScenarioInProcess, NextScenarioRunsAfterAFailedOne) {
  {
    const auto settings = settings_for(FAKE_MAV_EXE);
    ASSERT_TRUE(run_scenario("emits_auto_pick_on_clean_startup").has_value());
  }
  const auto settings = settings_for(MAV_EXE);
  EXPECT_EQ(run_scenario("emits_auto_pick_on_clean_startup"), std::nullopt);
}

TEST_F(ScenarioInProcess, ClearScenarioLaysTheLiveSessionBeforeTheToolStarts) {
  const ScratchHome records = support::scratch_directory();
  const auto settings = settings_for(FAKE_MAV_EXE);
  const ScopedVariable record{"FAKE_MAV_RECORD_DIR", records.path().string()};
  ASSERT_EQ(run_scenario("coexists_with_lumenfold_reorientation_on_clear"), std::nullopt);

  // The fake copied its home as it found it, into a directory named like it.
  const fs::directory_iterator runs(records.path());
  ASSERT_NE(runs, fs::directory_iterator());
  const fs::path session = runs->path() / "home" / "mavery" / "phase33-test-clear";
  EXPECT_EQ(fs::file_size(session / "ready"), 0u);
  std::ifstream info(session / "info.json", std::ios::binary);
  const support::LiveSession expected{"phase33-test-clear", "00000000-0000-4000-8000-000000000000"};
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(info), std::istreambuf_iterator<char>()),
            expected.serialise(static_cast<std::uint64_t>(::getpid())));
}

}  // namespace
