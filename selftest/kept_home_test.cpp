// QOR_KEEP_FAILED: a scratch home whose scope ends by an exception stays,
// and says where it is; every other home goes as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "selftest/scoped_variable.hpp"
#include "tests/support/kept_home.hpp"
#include "tests/support/replay_script.hpp"
#include "tests/support/scratch_home.hpp"

namespace {

namespace fs = std::filesystem;
using selftest::ScopedVariable;
using support::ScratchHome;

// Builds a scratch home in a try block under different values of QOR_KEEP_FAILED, lets its scope
// end normally or by an exception, then checks the directory on disk and the text on standard
// output. Each row of the table gives one such run and its expected outcome. Two single tests
// cover a home that lives entirely inside another exception's unwinding, and the wording of the
// note itself.
struct KeepCase {
  const char* label;
  std::optional<std::string> keep_failed;  // QOR_KEEP_FAILED, or unset
  bool failing;                            // the scope ends by an exception
  bool kept;
};

void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.label;
}

class KeptHome : public testing::TestWithParam<KeepCase> {};

TEST_P(KeptHome, StaysOnlyWhenItsScenarioFailsAndTheVariableAsks) {
  const KeepCase& c = GetParam();
  // Declared outside the try block, so it outlives the home and is in force both when the home is
  // created and when it is destroyed.
  const ScopedVariable keep_failed("QOR_KEEP_FAILED", c.keep_failed);
  fs::path path;
  // The capture spans the whole try statement, because the note is expected while the home is
  // being destroyed.
  testing::internal::CaptureStdout();
  try {
    const ScratchHome home = ScratchHome::create();
    path = home.path();
    if (c.failing) throw std::runtime_error("the scenario failed");
  } catch (const std::runtime_error&) {
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(fs::exists(path), c.kept);
  EXPECT_EQ(printed, c.kept ? "note: kept the scratch home " + path.native() + "\n" : "");
  // Only a kept home is still there to remove; for a path that no longer exists remove_all does
  // nothing.
  fs::remove_all(path);
}

INSTANTIATE_TEST_SUITE_P(, KeptHome,
                         testing::Values(KeepCase{"FailedAndAsked", "1", true, true},
                                         KeepCase{"FailedAndAnyOtherValue", "yes", true, true},
                                         KeepCase{"PassedAndAsked", "1", false, false},
                                         KeepCase{"FailedAndUnset", std::nullopt, true, false},
                                         KeepCase{"FailedAndEmpty", "", true, false},
                                         KeepCase{"FailedAndZero", "0", true, false}),
                         [](const testing::TestParamInfo<KeepCase>& info) {
                           // Labels become part of the test names, so they must be unique and hold
                           // only letters, digits or underscores.
                           return std::string(info.param.label);
                         });

// An exception already in flight when the home is created (a scope guard's
// clean-up, say) is not a failure of the home's own scenario.
TEST(KeptHomeWhileUnwinding, HomeCreatedDuringAnUnwindIsRemovedWhenItsOwnScopeEnds) {
  const ScopedVariable keep_failed("QOR_KEEP_FAILED", "1");
  fs::path path;
  struct CreatesAHomeWhenDestroyed {
    fs::path& path;
    ~CreatesAHomeWhenDestroyed() {
      // One exception is in flight both when this home is created and when it is destroyed, so
      // merely asking whether any is in flight would keep it wrongly.
      const ScratchHome home = ScratchHome::create();
      path = home.path();
    }
  };
  try {
    const CreatesAHomeWhenDestroyed guard{path};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  // Without this, an empty path would pass the next check although no home was ever created.
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(fs::exists(path));
}

TEST(KeptHomeNote, NamesTheReplayScriptWhenTheHomeHoldsOne) {
  const ScratchHome home = ScratchHome::create();
  EXPECT_EQ(support::kept_home_note(home.path()),
            "note: kept the scratch home " + home.path().native());
  std::ofstream(home.path() / support::kReplayScriptName) << "#!/bin/sh\n";
  EXPECT_EQ(support::kept_home_note(home.path()), "note: kept the scratch home " +
                                                      home.path().native() +
                                                      "; replay.sh in it runs the tool again");
}

}  // namespace
