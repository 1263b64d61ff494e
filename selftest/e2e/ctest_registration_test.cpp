// The scenarios as CTest tests of their own: what `ctest -N` holds for the
// built program after a build, and how each registered command fares alone
// against a faulty tool.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "selftest/helpers/run_program.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Knobs = std::map<std::string, std::string>;

constexpr std::array<const char*, 4> kScenarios{
    "coexists_with_lumenfold_reorientation_on_clear", "emits_auto_pick_on_clean_startup",
    "rejects_silently_when_handoff_child", "rejects_tessel_wrapper_agent_type"};
const std::string kToolVariable = "QOR_BIN_EXE_mav";

struct RegisteredTest {
  std::vector<std::string> arguments;    // the command after the program
  std::vector<std::string> environment;  // its ENVIRONMENT entries
  std::string timeout;                   // its TIMEOUT in seconds
};

// The CTest tests of the build tree `build_dir` that run `program`, by name.
std::map<std::string, RegisteredTest> tests_running(const std::string& build_dir,
                                                    const std::string& program) {
  const process::Result listing =
      selftest::run_program(CTEST_EXE, {"--test-dir", build_dir, "-N", "--show-only=json-v1"},
                            selftest::clean_environment());
  if (!listing.status.success()) throw std::runtime_error("ctest -N failed: " + listing.err);
  const json document = json::parse(listing.out);
  std::map<std::string, RegisteredTest> found;
  for (const json& test : document.at("tests")) {
    const auto command = test.value("command", std::vector<std::string>{});
    if (command.empty() || command.front() != program) continue;
    RegisteredTest& entry = found[test.at("name").get<std::string>()];
    entry.arguments.assign(command.begin() + 1, command.end());
    for (const json& property : test.value("properties", json::array())) {
      if (property.at("name") == "ENVIRONMENT") {
        entry.environment = property.at("value").get<std::vector<std::string>>();
      } else if (property.at("name") == "TIMEOUT") {
        entry.timeout = property.at("value").dump();
      }
    }
  }
  return found;
}

// The CTest tests of this build tree that run the built program, by name.
std::map<std::string, RegisteredTest> tests_running_the_program() {
  return tests_running(BUILD_DIR, AUTO_PICK_INTEGRATION_EXE);
}

// Without -DQOR_MAV the tests set no tool: the program finds the stand-in
// beside itself, and a QOR_BIN_EXE_mav given to ctest reaches it.
TEST(CtestRegistration, TheWholeProgramAndEachScenarioAreTestsThatNameNoTool) {
  std::map<std::string, std::vector<std::string>> expected{{"auto_pick_integration", {}}};
  for (const char* scenario : kScenarios) expected[scenario] = {"--exact", scenario};

  std::map<std::string, std::vector<std::string>> registered;
  for (const auto& [name, test] : tests_running_the_program()) {
    registered[name] = test.arguments;
    EXPECT_EQ(test.environment, std::vector<std::string>{}) << name;
    // Beyond the tool deadline of 60 s: one scenario, or four one at a time.
    EXPECT_EQ(test.timeout, name == "auto_pick_integration" ? "360.0" : "90.0") << name;
  }
  EXPECT_EQ(registered, expected);
}

struct ToolCase {
  const char* label;
  bool fake;    // the faulty fake, else the stand-in tool
  Knobs knobs;  // FAKE_MAV_* settings of the fake
  std::set<std::string> failing;
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.label;
}

class RegisteredScenarioAlone : public testing::TestWithParam<ToolCase> {};

TEST_P(RegisteredScenarioAlone, FailsExactlyWhenItsOwnCheckFails) {
  const ToolCase& c = GetParam();
  const support::ScratchHome temp = support::scratch_directory();
  const auto tests = tests_running_the_program();
  for (const char* scenario : kScenarios) {
    SCOPED_TRACE(scenario);
    const auto test = tests.find(scenario);
    ASSERT_NE(test, tests.end());

    Knobs env = selftest::clean_environment();
    env["TMPDIR"] = temp.path().string();
    for (const std::string& entry : test->second.environment) {
      env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    if (c.fake) env[kToolVariable] = FAKE_MAV_EXE;
    env.insert(c.knobs.begin(), c.knobs.end());

    const process::Result result =
        selftest::run_program(AUTO_PICK_INTEGRATION_EXE, test->second.arguments, env);
    const bool fails = c.failing.count(scenario) == 1;
    EXPECT_EQ(result.status.code, fails ? 101 : 0) << result.out << result.err;
    EXPECT_NE(result.out.find("running 1 test\n"), std::string::npos) << result.out;
    const std::string verdict = fails ? " ... FAILED\n" : " ... ok\n";
    EXPECT_NE(result.out.find("test " + std::string(scenario) + verdict), std::string::npos)
        << result.out;
  }
}

const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<qor-live-auto-pick>fake</qor-live-auto-pick>"}})"
    "\n";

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

// Whole CTest runs of the program and its scenarios, each in a directory of
// its own so that this build's test logs stay untouched: the tests this build
// registers, and those of a build configured with -DQOR_MAV. That build is
// only configured; this build's programs are copied in and listed the way its
// build would list them, for what is tested is what the configuration
// registers.
class CtestRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new support::ScratchHome(support::scratch_directory());
    failing_tool_ = work_->path() / "failing mav";
    // Fails every scenario: the tag where silence is asked for, exit 1.
    std::ofstream(failing_tool_) << "#!/bin/sh\necho '<qor-live-auto-pick>'\nexit 1\n";
    fs::permissions(failing_tool_, fs::perms::owner_all);

    fs::create_directory(work_->path() / "this-build");
    fs::copy_file(fs::path(BUILD_DIR) / "tests" / "CTestTestfile.cmake",
                  work_->path() / "this-build" / "CTestTestfile.cmake");

    const fs::path configured = work_->path() / "configured";
    run_step(CMAKE_EXE, {"-S", PROJECT_SOURCE_ROOT, "-B", configured.native(), "-G", GENERATOR,
                         "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM, "-DCMAKE_CXX_COMPILER=" CXX_COMPILER,
                         "-DBUILD_TESTING=OFF", "-DQOR_MAV=" + failing_tool_.native()});
    fs::copy_file(AUTO_PICK_INTEGRATION_EXE, configured / "auto_pick_integration");
    fs::copy_file(MAV_EXE, configured / "mav");
    run_step(CMAKE_EXE,
             {"-DRUNNER_DISCOVERY_SETTINGS=" +
                  (configured / "tests" / "auto_pick_integration_discovery.cmake").native(),
              "-P", std::string(PROJECT_SOURCE_ROOT) + "/cmake/RunnerAddTests.cmake"});
  }

  static void TearDownTestSuite() { delete work_; }

  static void run_step(const std::string& program, const std::vector<std::string>& arguments) {
    const process::Result result =
        selftest::run_program(program, arguments, selftest::clean_environment());
    ASSERT_EQ(result.status.code, 0) << program << "\n" << result.out << result.err;
  }

  // The summary of `ctest` run on `directory` of the work directory, with
  // QOR_BIN_EXE_mav set to `tool` when there is one.
  static std::string ctest_summary(const std::string& directory,
                                   const std::optional<fs::path>& tool) {
    Knobs env = selftest::clean_environment();
    env["TMPDIR"] = work_->path().native();
    if (tool) env[kToolVariable] = tool->native();
    const process::Result result =
        selftest::run_program(CTEST_EXE, {"--test-dir", (work_->path() / directory).native()}, env);
    const std::size_t summary = result.out.find("% tests passed");
    if (summary == std::string::npos) return result.out + result.err;
    const std::size_t start = result.out.rfind('\n', summary) + 1;
    return result.out.substr(start, result.out.find('\n', summary) - start);
  }

  static inline support::ScratchHome* work_ = nullptr;
  static inline fs::path failing_tool_;
};

TEST_F(CtestRun, ThisBuildRunsTheStandInUnlessCtestIsGivenATool) {
  EXPECT_EQ(ctest_summary("this-build", std::nullopt),
            "100% tests passed, 0 tests failed out of 5");
  EXPECT_EQ(ctest_summary("this-build", failing_tool_), "0% tests passed, 5 tests failed out of 5");
}

TEST_F(CtestRun, ConfiguredToolRunsUnlessCtestIsGivenAnother) {
  EXPECT_EQ(ctest_summary("configured", std::nullopt), "0% tests passed, 5 tests failed out of 5");
  EXPECT_EQ(ctest_summary("configured", fs::path(MAV_EXE)),
            "100% tests passed, 0 tests failed out of 5");
}

// CTest's limits follow a QOR_TOOL_TIMEOUT set when the build is configured:
// beyond the deadline by the same margin, none for no deadline, and the
// usual ones for a value the program refuses.
struct DeadlineCase {
  const char* label;
  std::string deadline;  // QOR_TOOL_TIMEOUT at configure time
  std::string scenario_timeout;
  std::string program_timeout;
};

void PrintTo(const DeadlineCase& c, std::ostream* os) {
  *os << c.label;
}

class CtestTimeout : public testing::TestWithParam<DeadlineCase> {};

TEST_P(CtestTimeout, FollowsTheToolDeadlineOfTheConfiguration) {
  const DeadlineCase& c = GetParam();
  const support::ScratchHome work = support::scratch_directory();
  const fs::path build = work.path() / "build";
  Knobs env = selftest::clean_environment();
  env["QOR_TOOL_TIMEOUT"] = c.deadline;
  const process::Result configure =
      selftest::run_program(CMAKE_EXE,
                            {"-S", PROJECT_SOURCE_ROOT, "-B", build.native(), "-G", GENERATOR,
                             "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM,
                             "-DCMAKE_CXX_COMPILER=" CXX_COMPILER, "-DBUILD_TESTING=OFF"},
                            env);
  ASSERT_EQ(configure.status.code, 0) << configure.out << configure.err;
  // The scenarios are registered once the program is listed, as after a build.
  fs::copy_file(AUTO_PICK_INTEGRATION_EXE, build / "auto_pick_integration");
  const process::Result listing = selftest::run_program(
      CMAKE_EXE,
      {"-DRUNNER_DISCOVERY_SETTINGS=" +
           (build / "tests" / "auto_pick_integration_discovery.cmake").native(),
       "-P", std::string(PROJECT_SOURCE_ROOT) + "/cmake/RunnerAddTests.cmake"},
      selftest::clean_environment());
  ASSERT_EQ(listing.status.code, 0) << listing.out << listing.err;

  std::map<std::string, std::string> timeouts;
  for (const auto& [name, test] :
       tests_running(build.native(), (build / "auto_pick_integration").native())) {
    timeouts[name] = test.timeout;
  }
  std::map<std::string, std::string> expected{{"auto_pick_integration", c.program_timeout}};
  for (const char* scenario : kScenarios) expected[scenario] = c.scenario_timeout;
  EXPECT_EQ(timeouts, expected);
}

INSTANTIATE_TEST_SUITE_P(, CtestTimeout,
                         testing::Values(DeadlineCase{"NoDeadline", "0", "0.0", "0.0"},
                                         DeadlineCase{"OneSecond", "1", "31.0", "124.0"},
                                         DeadlineCase{"LeadingZeros", "0120", "150.0", "600.0"},
                                         DeadlineCase{"Refused", "1.5", "90.0", "360.0"},
                                         DeadlineCase{"TooLarge", "4294967296", "90.0", "360.0"}),
                         [](const testing::TestParamInfo<DeadlineCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
