// The scenarios as CTest tests of their own: what `ctest -N` holds for the
// built program after a build, and how each registered command fares alone
// against a faulty tool.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "selftest/run_program.hpp"
#include "tests/support/scratch_home.hpp"

namespace {

using json = nlohmann::json;
using Knobs = std::map<std::string, std::string>;

// Each name serves three times below: as the CTest name, as the argument after --exact, and in the
// verdict line looked for in the output. A scenario the build registers but this list lacks makes
// the comparison of the two maps fail.
constexpr std::array<const char*, 4> kScenarios{
    "coexists_with_lumenfold_reorientation_on_clear", "emits_auto_pick_on_clean_startup",
    "rejects_silently_when_handoff_child", "rejects_tessel_wrapper_agent_type"};
const std::string kToolVariable = "QOR_BIN_EXE_mav";

struct RegisteredTest {
  std::vector<std::string> arguments;    // the command after the program
  std::vector<std::string> environment;  // its ENVIRONMENT entries
};

// The CTest tests of the build tree that run the built program, by name.
std::map<std::string, RegisteredTest> tests_running_the_program() {
  const selftest::ProgramResult listing =
      selftest::run_program(CTEST_EXE, {"--test-dir", BUILD_DIR, "-N", "--show-only=json-v1"},
                            selftest::clean_environment());
  // gtest's ASSERT macros need a function that returns void, so a failed listing is thrown
  // instead, and gtest reports the exception as a failure of the calling test.
  if (listing.exit_code != 0) throw std::runtime_error("ctest -N failed: " + listing.err);
  const json document = json::parse(listing.out);
  std::map<std::string, RegisteredTest> found;
  for (const json& test : document.at("tests")) {
    // A test without a command yields an empty vector, so the check for empty has to come before
    // front().
    const auto command = test.value("command", std::vector<std::string>{});
    if (command.empty() || command.front() != AUTO_PICK_INTEGRATION_EXE) continue;
    RegisteredTest& entry = found[test.at("name").get<std::string>()];
    entry.arguments.assign(command.begin() + 1, command.end());
    for (const json& property : test.value("properties", json::array())) {
      if (property.at("name") == "ENVIRONMENT") {
        entry.environment = property.at("value").get<std::vector<std::string>>();
      }
    }
  }
  return found;
}

TEST(CtestRegistration, TheWholeProgramAndEachScenarioAreTestsWithTheStandInTool) {
  // Comparing whole maps catches a missing test as well as an extra one. The program's own entry
  // takes no arguments; a scenario's must be exactly --exact and its name.
  std::map<std::string, std::vector<std::string>> expected{{"auto_pick_integration", {}}};
  for (const char* scenario : kScenarios) expected[scenario] = {"--exact", scenario};

  std::map<std::string, std::vector<std::string>> registered;
  for (const auto& [name, test] : tests_running_the_program()) {
    registered[name] = test.arguments;
    // The expected vector holds one entry, so a second ENVIRONMENT entry fails here too.
    EXPECT_EQ(test.environment, std::vector<std::string>{kToolVariable + "=" + MAV_EXE}) << name;
  }
  EXPECT_EQ(registered, expected);
}

struct ToolCase {
  const char* label;
  bool fake;    // the faulty fake, else the stand-in tool
  Knobs knobs;  // FAKE_MAV_* settings of the fake
  // Scenarios that must fail with this tool; the ones not named must pass.
  std::set<std::string> failing;
};

// gtest finds this by argument-dependent lookup and shows the label in place of the struct's raw
// bytes.
void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.label;
}

class RegisteredScenarioAlone : public testing::TestWithParam<ToolCase> {};

TEST_P(RegisteredScenarioAlone, FailsExactlyWhenItsOwnCheckFails) {
  const ToolCase& c = GetParam();
  const support::ScratchHome temp = support::ScratchHome::create();
  const auto tests = tests_running_the_program();
  for (const char* scenario : kScenarios) {
    SCOPED_TRACE(scenario);
    const auto test = tests.find(scenario);
    ASSERT_NE(test, tests.end());

    Knobs env = selftest::clean_environment();
    env["TMPDIR"] = temp.path().string();
    for (const std::string& entry : test->second.environment) {
      // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
      env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    // Has to come before the fake is put in: that assignment would create the variable and hide a
    // registration that lacks it.
    ASSERT_EQ(env.count(kToolVariable), 1u);
    if (c.fake) env[kToolVariable] = FAKE_MAV_EXE;
    // insert keeps the value of a name already present, so a knob can add a variable but not
    // replace one.
    env.insert(c.knobs.begin(), c.knobs.end());

    const selftest::ProgramResult result =
        selftest::run_program(AUTO_PICK_INTEGRATION_EXE, test->second.arguments, env);
    const bool fails = c.failing.count(scenario) == 1;
    EXPECT_EQ(result.exit_code, fails ? 101 : 0) << result.out << result.err;
    // Shows that the registered arguments select a single scenario; a misspelt name after --exact
    // would run none and still exit with 0.
    EXPECT_NE(result.out.find("running 1 test\n"), std::string::npos) << result.out;
    const std::string verdict = fails ? " ... FAILED\n" : " ... ok\n";
    EXPECT_NE(result.out.find("test " + std::string(scenario) + verdict), std::string::npos)
        << result.out;
  }
}

const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<qor-live-auto-pick>fake</qor-live-auto-pick>"}})"
    "\n";

// The two faulty tools complement each other: silence fails the one scenario that wants the tag,
// and a tag on every answer fails the other three, so each scenario is seen to fail once. The
// labels become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    , RegisteredScenarioAlone,
    testing::Values(ToolCase{"StandInTool", false, {}, {}},
                    ToolCase{"SilentTool", true, {}, {"emits_auto_pick_on_clean_startup"}},
                    ToolCase{"ToolThatAlwaysEmitsTheTag",
                             true,
                             {{"FAKE_MAV_ANSWER", kEnvelope}, {"FAKE_MAV_ALWAYS_ANSWER", "1"}},
                             {"coexists_with_lumenfold_reorientation_on_clear",
                              "rejects_silently_when_handoff_child",
                              "rejects_tessel_wrapper_agent_type"}}),
    [](const testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.label); });

}  // namespace
