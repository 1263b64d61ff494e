/*
 * Checks the record of a live session twice over: as the text that serialise returns for a given
 * pid, and as the files that write leaves under a home. The text is compared byte for byte, so key
 * order, spacing and escaping all count. The write tests then use serialise with this process's
 * own pid as their measure, and also cover leftovers, a blocked path and a home that is gone.
 */
#include "tests/support/home/live_session.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "selftest/helpers/file_contents.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::LiveSession;
using support::ScratchHome;

// The first value becomes mav_id and also names the directory below mavery; the second becomes
// session_id.
const LiveSession kClearSession{"phase33-test-clear", "00000000-0000-4000-8000-000000000000"};

using selftest::read_file;

TEST(LiveSession, SerialisesTheClearScenarioRecordByteForByte) {
  const std::string expected =
      R"({"mav_id":"phase33-test-clear","started":"2026-05-16 00:00:00 PDT","mode":"listen",)"
      R"("pid":4242,"session_id":"00000000-0000-4000-8000-000000000000","state":"live",)"
      R"("parent_pid":4242})";
  EXPECT_EQ(kClearSession.serialise(4242), expected);
  // Guards the literal above against a slip in editing; the next test builds on the same length.
  EXPECT_EQ(expected.size(), 179u);
}

TEST(LiveSession, LengthGrowsByTwoBytesPerPidDigit) {
  for (const std::uint64_t pid : {7ull, 4242ull, 4194304ull, 18446744073709551615ull}) {
    const std::size_t digits = std::to_string(pid).size();
    // The pid is written twice, as pid and parent_pid. With 4242 that gives 171 + 2 * 4 = 179
    // bytes; the largest 64-bit value has 20 digits and gives 211, which also shows that it is not
    // cut or rounded.
    EXPECT_EQ(kClearSession.serialise(pid).size(), 171 + 2 * digits) << pid;
  }
}

struct EscapeCase {
  std::string raw;
  std::string written;  // between the quotation marks
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.raw);
}

class LiveSessionEscaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(LiveSessionEscaping, WritesIdentifiersAsCompactJsonStrings) {
  // The same raw text serves as both identifiers, so each case checks the escaping in two places
  // of the record.
  const LiveSession session{GetParam().raw, GetParam().raw};
  const std::string quoted = "\"" + GetParam().written + "\"";
  EXPECT_EQ(session.serialise(1),
            R"({"mav_id":)" + quoted +
                R"(,"started":"2026-05-16 00:00:00 PDT","mode":"listen","pid":1,"session_id":)" +
                quoted + R"(,"state":"live","parent_pid":1})");
}

INSTANTIATE_TEST_SUITE_P(
    , LiveSessionEscaping,
    testing::Values(EscapeCase{"say \"hi\"", "say \\\"hi\\\""}, EscapeCase{"a\\b", "a\\\\b"},
                    EscapeCase{"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
                    EscapeCase{std::string("\0\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
                    EscapeCase{"\x0b\x1b", "\\u000b\\u001b"}, EscapeCase{"a/b", "a/b"},
                    EscapeCase{"\x7f", "\x7f"},
                    EscapeCase{"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"}));

TEST(LiveSession, WritesReadyAndInfoUnderTheHome) {
  const ScratchHome home = support::scratch_directory();
  kClearSession.write(home.path());
  const fs::path session_dir = home.path() / "mavery" / "phase33-test-clear";
  ASSERT_TRUE(fs::is_regular_file(session_dir / "ready"));
  EXPECT_EQ(fs::file_size(session_dir / "ready"), 0u);

  const std::string info = read_file(session_dir / "info.json");
  EXPECT_EQ(info, kClearSession.serialise(static_cast<std::uint64_t>(::getpid())));
  // An ordered_json keeps the keys as written; the plain json type would sort them and hide a
  // wrong order.
  const auto record = nlohmann::ordered_json::parse(info);
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"mav_id", "started", "mode", "pid", "session_id",
                                            "state", "parent_pid"}));
  EXPECT_EQ(record["pid"], ::getpid());
  EXPECT_EQ(record["parent_pid"], ::getpid());
  EXPECT_EQ(info.back(), '}');
}

TEST(LiveSession, ReplacesWhatAnEarlierRecordLeft) {
  const ScratchHome home = support::scratch_directory();
  const fs::path session_dir = home.path() / "mavery" / "phase33-test-clear";
  fs::create_directories(session_dir);
  std::ofstream(session_dir / "ready") << "not empty";
  // Longer than any record this session can give, so a write that did not cut the old file short
  // would leave blanks behind the new text.
  std::ofstream(session_dir / "info.json") << std::string(4096, ' ');
  kClearSession.write(home.path());
  EXPECT_EQ(fs::file_size(session_dir / "ready"), 0u);
  EXPECT_EQ(read_file(session_dir / "info.json"),
            kClearSession.serialise(static_cast<std::uint64_t>(::getpid())));
}

TEST(LiveSession, FailureNamesThePathAndTheSystemError) {
  const ScratchHome home = support::scratch_directory();
  std::ofstream(home.path() / "mavery") << "a file where the directory belongs";
  try {
    kClearSession.write(home.path());
    // Without this line the test would pass when nothing is thrown.
    FAIL() << "wrote the record";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOTDIR);
    // The error is expected to name the session directory in quotation marks, although the
    // obstacle is its parent, mavery.
    const std::string expected_path =
        "\"" + (home.path() / "mavery" / "phase33-test-clear").string() + "\"";
    EXPECT_NE(std::string(error.what()).find(expected_path), std::string::npos) << error.what();
  }
}

TEST(LiveSession, AHomeRemovedBeforeTheWriteIsNotCreatedAgain) {
  const ScratchHome base = support::scratch_directory();
  const fs::path home = base.path() / "home";
  fs::create_directory(home);
  // As the stop handler removes it.
  fs::remove(home);
  try {
    kClearSession.write(home);
    FAIL() << "wrote the record";
  } catch (const std::system_error& error) {
    // ENOENT shows that the missing home itself stopped the write; creating every missing parent
    // would have brought the home back.
    EXPECT_EQ(error.code().value(), ENOENT) << error.what();
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(home)));
}

}  // namespace
