/*
 * Checks that a guard sets QOR_HOME for its scope and puts the earlier state back when destroyed,
 * and how it reports a restore that fails. The fixtures save the process's own value before a test
 * body changes it and write it back afterwards, so the tests can overwrite the variable freely.
 * The last tests call the set and remove helpers directly and compare their messages, which are
 * empty optionals on success.
 */
#include "tests/support/home/home_var_guard.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "runner/exec/running_test.hpp"
#include "runner/fail.hpp"

namespace {

using support::HomeVarGuard;

// A second guard made from the first would restore the variable twice. Returning one from install
// still works, because a returned prvalue is built in place.
static_assert(!std::is_copy_constructible_v<HomeVarGuard> &&
              !std::is_move_constructible_v<HomeVarGuard>);

// Keeps an unset variable (nullopt) apart from one set to the empty string, which the SetToEmpty
// row depends on.
std::optional<std::string> qor_home() {
  const char* value = std::getenv("QOR_HOME");
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void set_qor_home(const std::optional<std::string>& value) {
  if (value) {
    ::setenv("QOR_HOME", value->c_str(), 1);
  } else {
    ::unsetenv("QOR_HOME");
  }
}

// Puts QOR_HOME back as the test process had it.
class HomeVarGuardTest : public testing::Test {
 protected:
  ~HomeVarGuardTest() override { set_qor_home(saved_); }

 private:
  // Read while the fixture is constructed, so before a derived constructor or a test body changes
  // the variable.
  std::optional<std::string> saved_ = qor_home();
};

struct RestoreCase {
  const char* label;
  std::optional<std::string> before;
  std::optional<std::string> after;  // what the end of the guard must leave
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.label;
}

class HomeVarGuardRestores : public HomeVarGuardTest,
                             public testing::WithParamInterface<RestoreCase> {};

TEST_P(HomeVarGuardRestores, AfterNormalEnd) {
  set_qor_home(GetParam().before);
  {
    const auto guard = HomeVarGuard::install("/tmp/.tmpHOME01");
    EXPECT_EQ(qor_home(), "/tmp/.tmpHOME01");
  }
  EXPECT_EQ(qor_home(), GetParam().after);
}

// The guard is destroyed while the exception leaves the inner block, so the restore has already
// run when the value is compared.
TEST_P(HomeVarGuardRestores, AfterAFailureUnwinds) {
  set_qor_home(GetParam().before);
  EXPECT_THROW(
      {
        const auto guard = HomeVarGuard::install("/tmp/.tmpHOME02");
        runner::fail("scenario failed");
      },
      runner::FailureException);
  EXPECT_EQ(qor_home(), GetParam().after);
}

TEST_P(HomeVarGuardRestores, AfterTheVariableWasOverwrittenMeanwhile) {
  set_qor_home(GetParam().before);
  {
    const auto guard = HomeVarGuard::install("/tmp/.tmpHOME03");
    ::setenv("QOR_HOME", "changed by someone else", 1);
  }
  EXPECT_EQ(qor_home(), GetParam().after);
}

// With an empty prefix the test names begin at the suite name, and the label completes them, as in
// HomeVarGuardRestores.AfterNormalEnd/Unset.
INSTANTIATE_TEST_SUITE_P(, HomeVarGuardRestores,
                         testing::Values(RestoreCase{"Set", "/home/user/.qor", "/home/user/.qor"},
                                         RestoreCase{"Unset", std::nullopt, std::nullopt},
                                         RestoreCase{"SetToEmpty", "", ""},
                                         // Not valid UTF-8: counts as absent, so it is removed.
                                         RestoreCase{"NotUtf8", "/home/\xFF", std::nullopt}),
                         [](const testing::TestParamInfo<RestoreCase>& info) {
                           return info.param.label;
                         });

TEST_F(HomeVarGuardTest, KeepsThePreviousValueAsText) {
  set_qor_home("/previous");
  const auto guard = HomeVarGuard::install("/tmp/.tmpHOME04");
  EXPECT_EQ(guard.previous(), "/previous");
}

TEST_F(HomeVarGuardTest, SetsThePathExactlyAsGiven) {
  const auto guard = HomeVarGuard::install("/tmp/with space/and\\backslash/");
  EXPECT_EQ(qor_home(), "/tmp/with space/and\\backslash/");
}

// The restore fails: this program's setenv refuses values marked
// "refused:" (refusing_setenv.cpp), and putenv sets one past it.
class HomeVarGuardRestoreFails : public HomeVarGuardTest {
 protected:
  HomeVarGuardRestoreFails() {
    // putenv puts this very array into the environment instead of a copy, so it must outlive the
    // constructor; hence static.
    static char previous[] = "QOR_HOME=refused:previous";
    ::putenv(previous);
    // Makes state_ the current test's state, so that a failure recorded during unwinding can be
    // read from it. The destructor clears it before state_ goes away.
    runner::set_current_test_state(state_);
  }
  ~HomeVarGuardRestoreFails() override { runner::set_current_test_state(nullptr); }

  static constexpr const char* kMessage =
      "failed to set environment variable `\"QOR_HOME\"` to `\"refused:previous\"`: Cannot "
      "allocate memory (os error 12)";
  std::shared_ptr<runner::TestState> state_ = std::make_shared<runner::TestState>("t");
};

TEST_F(HomeVarGuardRestoreFails, FailsTheTestWhenNothingElseUnwinds) {
  try {
    // The guard dies at the end of the try block with no other exception in flight, so its
    // destructor can throw the failure to the handler below.
    const auto guard = HomeVarGuard::install("/scratch/home-05");
  } catch (const runner::FailureException& error) {
    EXPECT_EQ(error.message(), kMessage);
    return;
  }
  ADD_FAILURE() << "the failed restore did not abort";
}

// A second exception would end the process: the failure is recorded against
// the test, which fails even though the body caught the first.
TEST_F(HomeVarGuardRestoreFails, RecordsTheFailureWhileAnotherUnwinds) {
  EXPECT_THROW(
      {
        const auto guard = HomeVarGuard::install("/scratch/home-06");
        runner::fail("scenario failed");
      },
      runner::FailureException);
  // The exception caught above is the body's own; the restore's message is found only in the
  // recorded state.
  EXPECT_EQ(state_->close_result().first_failure, kMessage);
}

// setenv and unsetenv refuse a name holding "=", which makes their failure
// messages observable.
TEST(EnvironmentVariableMessages, FailureToSetQuotesKeyAndValue) {
  // The value is quoted as a literal: its backslash is doubled, its quotes gain a backslash, and
  // its line break becomes \n, which keeps the message on one line.
  EXPECT_EQ(support::set_env_var("A=B", "C:\\dir \"x\"\n"),
            "failed to set environment variable `\"A=B\"` to `\"C:\\\\dir \\\"x\\\"\\n\"`: "
            "Invalid argument (os error 22)");
}

TEST(EnvironmentVariableMessages, FailureToRemoveQuotesKey) {
  EXPECT_EQ(support::remove_env_var("A=B"),
            "failed to remove environment variable `\"A=B\"`: Invalid argument (os error 22)");
}

TEST(EnvironmentVariableMessages, SuccessGivesNoMessage) {
  EXPECT_EQ(support::set_env_var("HOME_VAR_GUARD_TEST", "1"), std::nullopt);
  EXPECT_STREQ(std::getenv("HOME_VAR_GUARD_TEST"), "1");
  EXPECT_EQ(support::remove_env_var("HOME_VAR_GUARD_TEST"), std::nullopt);
  EXPECT_EQ(std::getenv("HOME_VAR_GUARD_TEST"), nullptr);
}

}  // namespace
