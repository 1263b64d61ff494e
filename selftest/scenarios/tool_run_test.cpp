// Runs the configurable fake tool through ToolCommand.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/scoped_variable.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"
#include "tests/support/tool/tool_command.hpp"

namespace {

namespace fs = std::filesystem;
using process::ExitStatus;
using process::Result;
using selftest::ScopedVariable;
using support::ScratchHome;
using support::ToolCommand;

using selftest::read_file;

// Cuts a record at its NUL bytes and keeps empty pieces: "a\0\0b\0" gives "a", "" and "b". The
// final NUL ends the last piece and does not begin another.
std::vector<std::string> split_at_nul(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\0', start);
    pieces.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Gives each test a fresh home for the tool and a separate directory for what the fake tool
// records, so the records do not mix with the home's contents.
class ToolRun : public testing::Test {
 protected:
  // The empty last argument means no launcher: the fake tool is started directly.
  ToolCommand fake_command() const { return ToolCommand::for_tool(FAKE_MAV_EXE, home_.path(), {}); }
  ToolCommand recording_command() const {
    ToolCommand command = fake_command();
    command.set_env("FAKE_MAV_RECORD_DIR", records_.path().native());
    return command;
  }
  // The fake tool files its records under the last component of its home's path, so the directory
  // is found through the home's name.
  fs::path record(const char* name) const {
    return records_.path() / home_.path().filename() / name;
  }

  const ScratchHome home_ = support::scratch_directory();
  const ScratchHome records_ = support::scratch_directory();
};

TEST_F(ToolRun, ToolReceivesThePayloadByteForByte) {
  // The explicit length of 43 keeps what follows the NUL: 20 bytes of JSON, four special bytes and
  // 19 of text. Without it the string would end after the JSON.
  const std::string payload("{\"source\":\"startup\"}\0\xFF\r\n no final line feed", 43);
  const Result output = recording_command().set_stdin(payload).run();
  EXPECT_EQ(output.status, ExitStatus::exited(0));
  EXPECT_EQ(read_file(record("stdin")), payload);
  EXPECT_EQ(split_at_nul(read_file(record("argv"))),
            (std::vector<std::string>{FAKE_MAV_EXE, "plugin-session-start"}));
}

TEST_F(ToolRun, ToolSeesTheHomeAndNoneOfTheRemovedVariables) {
  // Set in the test process itself, from which the tool's environment is derived. Without them,
  // the checks for removed variables could pass merely because nothing had been there to remove.
  const ScopedVariable variables[] = {{"QOR_HOME", "/elsewhere"},
                                      {"HOME", "/root-of-test"},
                                      {"USERPROFILE", "C:\\Users\\test"},
                                      {"MAV_HANDOFF_CHILD", "0"},
                                      {"QOR_TRAMPOLINE_GUARD", "0"},
                                      {"MAV_ECHO_COMMUNE", "leak"},
                                      {"MAV_SKIP_RESUME", "leak"},
                                      {"CLAUDE_CODE_TEAM_NAME", "leak"},
                                      {"TOOL_RUN_TEST_OTHER", "kept\t=as is"}};
  (void)recording_command().set_env("MAV_SESSION_ID", "S").set_stdin("{}").run();
  const std::vector<std::string> environment = split_at_nul(read_file(record("environ")));
  const std::string home = home_.path().string();
  for (const std::string& expected :
       {"QOR_HOME=" + home, "HOME=" + home, "USERPROFILE=" + home, std::string("MAV_SESSION_ID=S"),
        std::string("TOOL_RUN_TEST_OTHER=kept\t=as is")}) {
    // Exactly one: a doubled entry is as wrong as a missing one.
    EXPECT_EQ(std::count(environment.begin(), environment.end(), expected), 1) << expected;
  }
  // The equals sign is part of each prefix, so a variable with a longer name is not mistaken for a
  // removed one.
  for (const std::string_view removed :
       {"MAV_HANDOFF_CHILD=", "QOR_TRAMPOLINE_GUARD=", "MAV_ECHO_COMMUNE=", "MAV_SKIP_RESUME=",
        "CLAUDE_CODE_TEAM_NAME="}) {
    for (const std::string& entry : environment) EXPECT_FALSE(entry.starts_with(removed)) << entry;
  }
}

TEST_F(ToolRun, CapturesTheExitCodeAndBothStreamsUnaltered) {
  const Result output = fake_command()
                            .set_env("FAKE_MAV_STDOUT", "out\r\n\xFF")
                            .set_env("FAKE_MAV_STDERR", "err")
                            .set_env("FAKE_MAV_EXIT", "3")
                            .run();
  EXPECT_EQ(output.status, ExitStatus::exited(3));
  // The carriage return and the byte that is not UTF-8 come back as they were written; a captured
  // result is not converted as the error descriptions are.
  EXPECT_EQ(output.out, "out\r\n\xFF");
  EXPECT_EQ(output.err, "err");
}

// The tool writes 4 MiB to each stream before it reads its 1 MiB of input. A run that delivered
// all the input first, or emptied one stream before the other, would block for good, with both
// sides waiting on full pipes.
TEST_F(ToolRun, MegabytesOnBothStreamsBeforeReadingAreCapturedInFull) {
  const std::string payload(1 << 20, 'p');
  const Result output =
      recording_command().set_env("FAKE_MAV_INPUT", "flood-first").set_stdin(payload).run();
  const std::string flood_line = std::string(1023, 'x') + '\n';
  // Must hold before going on: for an output shorter than 1024 bytes, the start position below
  // would wrap around and substr would throw.
  ASSERT_EQ(output.out.size(), 4u << 20);
  ASSERT_EQ(output.err.size(), 4u << 20);
  EXPECT_EQ(output.out.substr(output.out.size() - 1024), flood_line);
  EXPECT_EQ(output.err.substr(0, 1024), flood_line);
  EXPECT_EQ(read_file(record("stdin")), payload);
}

TEST_F(ToolRun, ToolThatNeverReadsItsInputStillYieldsItsOutput) {
  // Far more than a pipe holds: the writer meets a closed pipe, which must
  // neither stop the run nor end the test process.
  const Result output = fake_command()
                            .set_env("FAKE_MAV_INPUT", "ignore")
                            .set_env("FAKE_MAV_STDOUT", "done")
                            .set_stdin(std::string(16 << 20, 'p'))
                            .run();
  // The undelivered rest of the input is not reported as an error; the tool's own exit status
  // stands.
  EXPECT_EQ(output.status, ExitStatus::exited(0));
  EXPECT_EQ(output.out, "done");
}

TEST_F(ToolRun, ToolKilledByASignalReportsTheSignal) {
  const Result output = fake_command()
                            .set_env("FAKE_MAV_STDOUT", "before")
                            .set_env("FAKE_MAV_SIGNAL", std::to_string(SIGKILL))
                            .run();
  EXPECT_EQ(output.status, ExitStatus::killed_by(SIGKILL));
  EXPECT_FALSE(output.status.success());
  // What the tool wrote before the signal is kept.
  EXPECT_EQ(output.out, "before");
}

TEST_F(ToolRun, ToolThatCannotBeStartedIsAnError) {
  const ToolCommand command = ToolCommand::for_tool("/no/such/tool", home_.path(), {});
  // A tool that cannot be started gives an exception with the system's error code, not a result
  // with some exit status, so it cannot be confused with a tool that ran and failed.
  try {
    (void)command.run();
    FAIL() << "started a missing tool";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_NE(std::string(error.what()).find("failed to start \"/no/such/tool\""),
              std::string::npos)
        << error.what();
  }
}

TEST_F(ToolRun, LauncherNamedWithoutAPathIsFoundInPath) {
  const Result output =
      ToolCommand::for_tool(FAKE_MAV_EXE, home_.path(), "env FAKE_MAV_EXIT=7").run();
  EXPECT_EQ(output.status, ExitStatus::exited(7));
}

TEST_F(ToolRun, ConcurrentRunsDoNotInheritEachOthersPipes) {
  // A child that inherited another run's input pipe would keep it open, and
  // that run's tool would wait for end of input forever.
  std::vector<std::optional<Result>> outputs(6);
  std::vector<std::thread> threads;
  // The vector has its full size before the first thread starts and is not resized, so the
  // references stay valid. Each thread writes only its own element, which needs no lock.
  for (std::optional<Result>& output : outputs) {
    threads.emplace_back([&] { output = fake_command().set_stdin("payload").run(); });
  }
  // All threads are joined before a result is read. An exception leaving run in a thread would end
  // the process, so every element is filled by then.
  for (std::thread& thread : threads) thread.join();
  for (const auto& output : outputs) EXPECT_EQ(output->status, ExitStatus::exited(0));
}

}  // namespace
