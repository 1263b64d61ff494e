// Kept homes moved into a test engine's outputs folder: whole, under a free
// name, across file systems, and left where they were when they cannot be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/scoped_variable.hpp"
#include "tests/support/home/kept_home.hpp"
#include "tests/support/home/scratch_home.hpp"

namespace {

namespace fs = std::filesystem;
using selftest::ScopedVariable;
using support::ScratchHome;

using selftest::read_file;

using selftest::entries;

// What a failed scenario leaves: an executable script, nested files, a link
// the tool made, an empty folder.
void fill_home(const fs::path& home) {
  std::ofstream(home / "replay.sh") << "#!/bin/sh\necho replayed\n";
  fs::permissions(home / "replay.sh", fs::perms::owner_all);
  fs::create_directories(home / "a" / "b");
  std::ofstream(home / "a" / "b" / "record.json") << R"({"session":"s1"})";
  fs::create_symlink("../outside", home / "link");
  fs::create_directory(home / "empty");
}

void expect_filled(const fs::path& folder) {
  EXPECT_EQ(entries(folder), (std::set<std::string>{"a", "empty", "link", "replay.sh"}));
  EXPECT_EQ(read_file(folder / "replay.sh"), "#!/bin/sh\necho replayed\n");
  EXPECT_EQ(fs::status(folder / "replay.sh").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(read_file(folder / "a" / "b" / "record.json"), R"({"session":"s1"})");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link")));
  EXPECT_EQ(fs::read_symlink(folder / "link"), "../outside");
  EXPECT_TRUE(fs::is_empty(folder / "empty"));
}

// The home on the disk's temporary directory, or in /dev/shm, which is
// another file system on most machines: there the move has to copy.
class KeptHomeMove : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) return;
    struct stat shm {};
    struct stat disk {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(destination_.path().c_str(), &disk) != 0 ||
        ::access("/dev/shm", W_OK) != 0) {
      GTEST_SKIP() << "no writable /dev/shm";
    }
    if (shm.st_dev == disk.st_dev)
      GTEST_SKIP() << "/dev/shm is on the temporary directory's file system";
  }

  ScratchHome make_home() const {
    return GetParam() ? ScratchHome::create_in("/dev/shm", ScratchHome::random_suffix)
                      : ScratchHome::create();
  }

  const ScratchHome destination_ = ScratchHome::create();
};

TEST_P(KeptHomeMove, MovesTheWholeTreeIntoAFolderNamedAfterTheTest) {
  const ScratchHome home = make_home();
  fill_home(home.path());
  const fs::path moved = support::move_kept_home(home.path(), destination_.path(), "some_test");
  EXPECT_EQ(moved, destination_.path() / "some_test");
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.path()))) << "the original stayed";
  expect_filled(moved);
}

// A name already taken, even by an empty folder, is never reused: a second
// failure of the same test does not replace the first one's home.
TEST_P(KeptHomeMove, TakesTheNextFreeNumberedName) {
  fs::create_directory(destination_.path() / "some_test");
  std::ofstream(destination_.path() / "some_test" / "earlier") << "first";
  fs::create_directory(destination_.path() / "some_test.2");
  for (const char* expected : {"some_test.3", "some_test.4"}) {
    const ScratchHome home = make_home();
    fill_home(home.path());
    EXPECT_EQ(support::move_kept_home(home.path(), destination_.path(), "some_test"),
              destination_.path() / expected);
    expect_filled(destination_.path() / expected);
  }
  EXPECT_EQ(entries(destination_.path() / "some_test"), std::set<std::string>{"earlier"});
  EXPECT_TRUE(fs::is_empty(destination_.path() / "some_test.2"));
}

TEST_P(KeptHomeMove, AMissingDestinationLeavesTheHomeAsItWas) {
  const ScratchHome home = make_home();
  fill_home(home.path());
  const fs::path missing = destination_.path() / "missing";
  try {
    support::move_kept_home(home.path(), missing, "some_test");
    ADD_FAILURE() << "the move succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_NE(std::string(error.what()).find(missing.native()), std::string::npos) << error.what();
  }
  expect_filled(home.path());
  EXPECT_TRUE(fs::is_empty(destination_.path()));
}

INSTANTIATE_TEST_SUITE_P(, KeptHomeMove, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AcrossFileSystems"
                                                         : "WithinAFileSystem");
                         });

// A copy that cannot be made whole (a named pipe is no file to copy) is
// taken back, and the home stays complete where it was.
TEST(KeptHomeCopy, ACopyThatFailsIsRemovedAndTheHomeStays) {
  if (::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm";
  const ScratchHome destination = ScratchHome::create();
  const ScratchHome home = ScratchHome::create_in("/dev/shm", ScratchHome::random_suffix);
  struct stat shm {};
  struct stat disk {};
  ASSERT_EQ(::stat(home.path().c_str(), &shm), 0);
  ASSERT_EQ(::stat(destination.path().c_str(), &disk), 0);
  if (shm.st_dev == disk.st_dev)
    GTEST_SKIP() << "/dev/shm is on the temporary directory's file system";
  fill_home(home.path());
  ASSERT_EQ(::mkfifo((home.path() / "pipe").c_str(), 0600), 0);
  EXPECT_THROW(support::move_kept_home(home.path(), destination.path(), "some_test"),
               std::system_error);
  EXPECT_TRUE(fs::is_fifo(home.path() / "pipe"));
  fs::remove(home.path() / "pipe");
  expect_filled(home.path());
  EXPECT_TRUE(fs::is_empty(destination.path()));
}

struct DestinationCase {
  const char* label;
  std::optional<std::string> value;  // TEST_UNDECLARED_OUTPUTS_DIR, or unset
  std::optional<fs::path> destination;
};

void PrintTo(const DestinationCase& c, std::ostream* os) {
  *os << c.label;
}

class KeptHomesDestination : public testing::TestWithParam<DestinationCase> {};

TEST_P(KeptHomesDestination, IsTheEnginesOutputsFolderWhenSet) {
  const ScopedVariable outputs("TEST_UNDECLARED_OUTPUTS_DIR", GetParam().value);
  EXPECT_EQ(support::kept_homes_destination(), GetParam().destination);
}

INSTANTIATE_TEST_SUITE_P(
    , KeptHomesDestination,
    testing::Values(DestinationCase{"Unset", std::nullopt, std::nullopt},
                    DestinationCase{"Empty", "", std::nullopt},
                    DestinationCase{"Absolute", "/outputs/dir", fs::path("/outputs/dir")},
                    DestinationCase{"Relative", "outputs", fs::current_path() / "outputs"}),
    [](const testing::TestParamInfo<DestinationCase>& info) {
      return std::string(info.param.label);
    });

// A failed scope's home ends up in the outputs folder, named after the home
// itself outside a test, and the note names it there.
TEST(KeptHomeInOutputs, AFailedHomeMovesAndItsNoteNamesTheNewPlace) {
  const ScratchHome outputs = ScratchHome::create();
  const ScopedVariable keep_failed("QOR_KEEP_FAILED", "1");
  const ScopedVariable destination("TEST_UNDECLARED_OUTPUTS_DIR", outputs.path().native());
  fs::path original;
  testing::internal::CaptureStdout();
  try {
    const ScratchHome home = ScratchHome::create();
    original = home.path();
    std::ofstream(home.path() / "replay.sh") << "#!/bin/sh\n";
    throw std::runtime_error("the scenario failed");
  } catch (const std::runtime_error&) {
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  const fs::path moved = outputs.path() / original.filename();
  EXPECT_FALSE(fs::exists(original));
  EXPECT_EQ(read_file(moved / "replay.sh"), "#!/bin/sh\n");
  EXPECT_EQ(printed, "note: kept the scratch home " + support::pastable_shell_word(moved.native()) +
                         "; replay.sh in it runs the tool again\n");
}

TEST(KeptHomeInOutputs, AHomeThatCannotMoveStaysAndSaysWhy) {
  const ScratchHome outputs = ScratchHome::create();
  const fs::path missing = outputs.path() / "missing";
  const ScopedVariable destination("TEST_UNDECLARED_OUTPUTS_DIR", missing.native());
  const ScratchHome home = ScratchHome::create();
  testing::internal::CaptureStderr();
  EXPECT_EQ(support::keep_failed_home(home.path()), home.path());
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_directory(home.path()));
  EXPECT_EQ(warning, "warning: the scratch home stays where it is: failed to create directory \"" +
                         (missing / home.path().filename()).native() +
                         "\": No such file or directory (os error 2)\n");
  fs::remove_all(home.path());  // no longer recorded, so its owner leaves it
}

TEST(KeptHomeInOutputs, WithoutTheVariableTheHomeStaysWithoutAWord) {
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    const ScopedVariable destination("TEST_UNDECLARED_OUTPUTS_DIR", value);
    const ScratchHome home = ScratchHome::create();
    testing::internal::CaptureStderr();
    EXPECT_EQ(support::keep_failed_home(home.path()), home.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fs::is_directory(home.path()));
    fs::remove_all(home.path());
  }
}

}  // namespace
