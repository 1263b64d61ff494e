// Kept failed homes: a scratch home whose scope ends by an exception stays,
// when failed homes are kept, and says where it is; every other home goes as
// usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "runner/base/utf8.hpp"
#include "selftest/helpers/run_program.hpp"
#include "tests/support/home/kept_home.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::ScratchHome;

struct KeepCase {
  const char* label;
  bool keep;     // failed homes are kept
  bool failing;  // the scope ends by an exception
  bool kept;
};

void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.label;
}

class KeptHome : public testing::TestWithParam<KeepCase> {};

TEST_P(KeptHome, StaysOnlyWhenItsScenarioFailsAndFailedHomesAreKept) {
  const KeepCase& c = GetParam();
  const ScratchHome base = support::scratch_directory();
  fs::path path;
  testing::internal::CaptureStdout();
  try {
    const ScratchHome home =
        ScratchHome::create_in(base.path(), ScratchHome::random_suffix, {.keep = c.keep});
    path = home.path();
    if (c.failing) throw std::runtime_error("the scenario failed");
  } catch (const std::runtime_error&) {
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(fs::exists(path), c.kept);
  EXPECT_EQ(printed, c.kept ? "note: kept the scratch home " + path.native() + "\n" : "");
  fs::remove_all(path);
}

INSTANTIATE_TEST_SUITE_P(, KeptHome,
                         testing::Values(KeepCase{"FailedAndKept", true, true, true},
                                         KeepCase{"PassedAndKept", true, false, false},
                                         KeepCase{"FailedAndNotKept", false, true, false}),
                         [](const testing::TestParamInfo<KeepCase>& info) {
                           return std::string(info.param.label);
                         });

// An exception already in flight when the home is created (a scope guard's
// clean-up, say) is not a failure of the home's own scenario.
TEST(KeptHomeWhileUnwinding, HomeCreatedDuringAnUnwindIsRemovedWhenItsOwnScopeEnds) {
  const ScratchHome base = support::scratch_directory();
  fs::path path;
  struct CreatesAHomeWhenDestroyed {
    const fs::path& base;
    fs::path& path;
    ~CreatesAHomeWhenDestroyed() {
      const ScratchHome home =
          ScratchHome::create_in(base, ScratchHome::random_suffix, {.keep = true});
      path = home.path();
    }
  };
  try {
    const CreatesAHomeWhenDestroyed guard{base.path(), path};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(fs::exists(path));
}

TEST(KeptHomeNote, NamesTheReplayScriptWhenTheHomeHoldsOne) {
  const ScratchHome home = support::scratch_directory();
  EXPECT_EQ(support::kept_home_note(home.path()),
            "note: kept the scratch home " + home.path().native());
  std::ofstream(home.path() / support::kReplayScriptName) << "#!/bin/sh\n";
  EXPECT_EQ(support::kept_home_note(home.path()), "note: kept the scratch home " +
                                                      home.path().native() +
                                                      "; replay.sh in it runs the tool again");
}

// A path that would not paste as itself is quoted; the terminal is shown
// valid UTF-8 text and escapes, never a replacement character.
TEST(KeptHomeNote, QuotesAPathThatTheShellWouldNotTakeAsIs) {
  const ScratchHome home = support::scratch_directory();
  const fs::path odd = home.path() / "it's \xFF\n";
  fs::create_directory(odd);
  std::ofstream(odd / support::kReplayScriptName) << "#!/bin/sh\n";
  const std::string note = support::kept_home_note(odd);
  EXPECT_EQ(note, "note: kept the scratch home " + support::pastable_shell_word(odd.native()) +
                      "; replay.sh in it runs the tool again");
  EXPECT_TRUE(note.ends_with("/it'\\''s '$'\\xFF\\x0A'; replay.sh in it runs the tool again"))
      << note;
  EXPECT_TRUE(runner::is_valid_utf8(note)) << note;
}

struct WordCase {
  std::string text;
  std::string word;
};

class PastableShellWord : public testing::TestWithParam<WordCase> {};

TEST_P(PastableShellWord, QuotesOnlyWhatNeedsItAndEscapesWhatCannotBeShown) {
  EXPECT_EQ(support::pastable_shell_word(GetParam().text), GetParam().word);
}

// The shell reads each word back as the very bytes it stands for.
TEST_P(PastableShellWord, TheShellReadsTheWordBackAsTheText) {
  const process::Result result = selftest::run_program(
      "/bin/bash", {"-c", "printf %s " + support::pastable_shell_word(GetParam().text)},
      selftest::clean_environment());
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.out, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    , PastableShellWord,
    testing::Values(WordCase{"/tmp/.tmpAb12Cd", "/tmp/.tmpAb12Cd"},
                    WordCase{"/srv/a_b-c+d=e:f,g@h%i", "/srv/a_b-c+d=e:f,g@h%i"},
                    WordCase{"", "''"}, WordCase{"/tmp/a b", "'/tmp/a b'"},
                    WordCase{"/tmp/it's", "'/tmp/it'\\''s'"},
                    WordCase{"$HOME/`x`/~/*", "'$HOME/`x`/~/*'"},
                    WordCase{"/tmp/\xC3\xA9t\xC3\xA9", "'/tmp/\xC3\xA9t\xC3\xA9'"},
                    WordCase{"/tmp/\xFF\xFE/x", "'/tmp/'$'\\xFF\\xFE''/x'"},
                    WordCase{"\xFF", "$'\\xFF'"},
                    // A character cut short: each of its bytes is escaped.
                    WordCase{"/a\xE2\x82", "'/a'$'\\xE2\\x82'"},
                    WordCase{"/tmp/line\nnext", "'/tmp/line'$'\\x0A''next'"},
                    WordCase{"tab\there\x7F", "'tab'$'\\x09''here'$'\\x7F'"},
                    // C1 controls are valid UTF-8, yet terminals may act on them.
                    WordCase{"/x\xC2\x85y\xC2\xA0", "'/x'$'\\xC2\\x85''y\xC2\xA0'"}));

}  // namespace
