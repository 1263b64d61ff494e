// The stand-in tool, tools/mav, run as the scenarios run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "selftest/helpers/run_program.hpp"
#include "tests/support/home/live_session.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

using support::LiveSession;
using support::ScratchHome;

// Must stay ahead of the two payloads, which are built from it: objects in one source file are
// initialised in the order they are written.
const std::string kSessionId = "00000000-0000-4000-8000-000000000000";
const std::string kStartup = R"({"source":"startup","session_id":")" + kSessionId + R"("})";
const std::string kClear = R"({"source":"clear","session_id":")" + kSessionId + R"("})";

// A new fixture object is made for each test, so no live session recorded by one test is seen by
// another.
class MavTool : public testing::Test {
 protected:
  process::Result run(const std::string& payload,
                      const std::map<std::string, std::string>& extra = {},
                      const std::vector<std::string>& arguments = {"plugin-session-start"}) const {
    std::map<std::string, std::string> env = selftest::clean_environment();
    env["QOR_HOME"] = home_.path().string();
    // Applied last, so an entry in extra replaces a variable of the same name, QOR_HOME included.
    for (const auto& [name, value] : extra) env[name] = value;
    return selftest::run_program(MAV_EXE, arguments, env, payload);
  }

  // The context of the one SessionStart envelope line `out` must hold.
  static std::string session_start_context(const std::string& out) {
    // Exactly one newline, together with the comparison below, means that the whole output is a
    // single line with the newline at its end.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    const auto envelope = nlohmann::ordered_json::parse(out);
    // Parsing and dumping again keeps the key order but drops any blanks between tokens, so a
    // blank after a colon, for example, makes the two texts differ.
    EXPECT_EQ(out, envelope.dump() + "\n") << "not compact";
    const auto& hook = envelope.at("hookSpecificOutput");
    EXPECT_EQ(hook.begin().key(), "hookEventName");
    EXPECT_EQ(hook.at("hookEventName"), "SessionStart");
    return hook.at("additionalContext").get<std::string>();
  }

  const ScratchHome home_ = support::scratch_directory();
};

TEST_F(MavTool, StartupAnswersWithTheAutoPickEnvelopeOnOneLine) {
  const auto result = run(kStartup);
  EXPECT_EQ(result.status.code, 0);
  EXPECT_TRUE(result.out.starts_with(
      R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<qor-live-auto-pick>)"))
      << result.out;
  EXPECT_TRUE(session_start_context(result.out).starts_with("<qor-live-auto-pick>"));
  EXPECT_EQ(result.err, "");
}

TEST_F(MavTool, TesselSessionGetsNoAnswer) {
  const auto result =
      run(R"({"source":"startup","agent_type":"tessel","session_id":")" + kSessionId + R"("})");
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(MavTool, HandoffChildGetsNoAnswer) {
  const auto result = run(kStartup, {{"MAV_HANDOFF_CHILD", "1"}});
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// Setting the variable is not enough to silence the tool: the value 1 does so in the test above,
// while 0 leaves the answer in place.
TEST_F(MavTool, HandoffVariableOtherThanOneDoesNotSilence) {
  const auto result = run(kStartup, {{"MAV_HANDOFF_CHILD", "0"}});
  EXPECT_NE(result.out.find("<qor-live-auto-pick>"), std::string::npos) << result.out;
}

TEST_F(MavTool, ClearPointsBackToTheLiveSessionNamedByTheEnvironment) {
  LiveSession{"phase33-test-clear", kSessionId}.write(home_.path());
  // No live session has the id in this payload, so the answer can only come from the id in
  // MAV_SESSION_ID.
  const auto result = run(R"({"source":"clear","session_id":"someone-else"})",
                          {{"MAV_SESSION_ID", kSessionId}, {"QOR_TRAMPOLINE_GUARD", "1"}});
  EXPECT_EQ(result.status.code, 0);
  const std::string context = session_start_context(result.out);
  EXPECT_TRUE(context.starts_with("<qor-reorientation>")) << context;
  EXPECT_NE(context.find("phase33-test-clear"), std::string::npos) << context;
  EXPECT_EQ(result.out.find("auto-pick"), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST_F(MavTool, ClearFallsBackToThePayloadsSessionId) {
  LiveSession{"phase33-test-clear", kSessionId}.write(home_.path());
  // This run adds no MAV_SESSION_ID, which leaves the id in the payload to find the session.
  const auto result = run(kClear);
  EXPECT_TRUE(session_start_context(result.out).starts_with("<qor-reorientation>"));
}

TEST_F(MavTool, ClearWithoutThatLiveSessionGetsNoAnswer) {
  // A live session does exist here, but under another id: its mere presence must not bring an
  // answer.
  LiveSession{"other", "11111111-0000-4000-8000-000000000000"}.write(home_.path());
  const auto result = run(kClear);
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(MavTool, PayloadThatIsNotAJsonObjectIsRefusedOnOneLine) {
  // Covers empty input, text that is no JSON, an array and a string, which are valid JSON but not
  // objects, and an object cut short.
  for (const std::string payload : {"", "not json", "[1,2]", "\"startup\"", "{\"source\":"}) {
    SCOPED_TRACE(payload);
    const auto result = run(payload);
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n"));
    EXPECT_EQ(result.err.find("auto-pick"), std::string::npos);
  }
}

TEST_F(MavTool, OtherCommandLinesAreUsageErrors) {
  // No argument, a wrong one and one too many. The exit code is 2 as for a bad payload, so the
  // usage text is what tells the two apart.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"plugin-session-end"}, {"plugin-session-start", "extra"}}) {
    // No input: the tool refuses before reading any.
    const auto result = run("", {}, arguments);
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "usage: mav plugin-session-start\n");
  }
}

}  // namespace
