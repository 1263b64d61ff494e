/*
 * Exercises the creation and removal of scratch homes on the real file system: the shape of the
 * names, the retry after a taken name, and what removal does with links, locked directories,
 * immutable files and mount points. Tests of removal keep the path in an outer variable, let the
 * home's scope close and then look at what is left, because the destructor does the work. Where
 * the name must be known beforehand, the home is made inside another scratch home with scripted
 * suffixes in place of random ones. Cases that need special rights skip themselves when the system
 * refuses.
 */
#include "tests/support/home/scratch_home.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "selftest/helpers/child_exit_code.hpp"
#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/immutable_flag.hpp"
#include "selftest/helpers/standard_error_file.hpp"
#include "selftest/helpers/user_namespace.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::ScratchHome;

static_assert(!std::is_copy_constructible_v<ScratchHome> &&
                  !std::is_move_constructible_v<ScratchHome> &&
                  !std::is_copy_assignable_v<ScratchHome> &&
                  !std::is_move_assignable_v<ScratchHome>,
              "a scratch home is removed exactly once, by the object that created it");

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using selftest::read_file;

// Hands out the given suffixes in turn, the last one forever, and counts calls.
struct ScriptedSuffixes {
  // Must hold at least one entry: the call operator subtracts one from the size, which would wrap
  // around for an empty list.
  std::vector<std::string> suffixes;
  // Keeps growing after the list is used up, so it tells how many names were tried, not how many
  // different ones.
  std::size_t calls = 0;

  std::string operator()() {
    // With two suffixes, calls 0, 1 and 2 pick the indexes 0, 1 and 1.
    const std::size_t index = std::min(calls, suffixes.size() - 1);
    ++calls;
    return suffixes[index];
  }
};

TEST(ScratchHome, IsAFreshEmptyDirectoryDirectlyInsideTheTemporaryDirectory) {
  const ScratchHome home = support::scratch_directory();
  EXPECT_TRUE(home.path().is_absolute());
  EXPECT_EQ(home.path().parent_path(), fs::temp_directory_path());
  // regex_match must cover the whole name, so a seventh character after the dot and prefix would
  // fail as well as a missing one.
  EXPECT_TRUE(
      std::regex_match(home.path().filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")))
      << home.path();
  EXPECT_TRUE(fs::is_directory(home.path()));
  EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(ScratchHome, TwoHomesGetDifferentDirectories) {
  const ScratchHome first = support::scratch_directory();
  const ScratchHome second = support::scratch_directory();
  EXPECT_NE(first.path(), second.path());
}

TEST(ScratchHome, RandomSuffixesAreSixLettersOrDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string suffix = ScratchHome::random_suffix();
    EXPECT_TRUE(std::regex_match(suffix, std::regex("[A-Za-z0-9]{6}"))) << suffix;
    seen.insert(suffix);
  }
  // Up to nine repeats among the 200 draws are tolerated. Six characters out of 62 give about 57
  // billion suffixes, so an even generator should practically never repeat, while one with a small
  // range is caught.
  EXPECT_GT(seen.size(), 190u);
}

TEST(ScratchHome, EverythingWrittenIntoItIsGoneAfterwards) {
  fs::path path;
  {
    const ScratchHome home = support::scratch_directory();
    path = home.path();
    fs::create_directories(path / "mavery" / "session" / "deeper");
    write_file(path / "mavery" / "session" / "info.json", "{}");
    write_file(path / "top", "x");
  }
  // symlink_status looks at the name itself. With a check that follows links, a dangling link left
  // at this path would pass for gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(ScratchHome, IsRemovedWhenItsScopeEndsByAnException) {
  fs::path path;
  // The handler is needed for the check itself: when no handler matches, the language does not
  // promise that the stack is unwound, and the destructor might not run.
  try {
    const ScratchHome home = support::scratch_directory();
    path = home.path();
    write_file(path / "file", "x");
    throw std::runtime_error("scenario failed");
  } catch (const std::runtime_error&) {
  }
  // A failure to create the home is also a runtime_error and would be swallowed above. The path
  // would then still be empty, and the check below would pass without having tested anything.
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(ScratchHome, RemovalNeverFollowsSymbolicLinksOutOfTheHome) {
  // Declared outside the inner block, so that it outlives the home whose removal must leave it
  // alone.
  const ScratchHome outside = support::scratch_directory();
  fs::create_directory(outside.path() / "dir");
  write_file(outside.path() / "dir" / "kept", "inside a linked directory");
  write_file(outside.path() / "file", "a linked file");
  fs::path path;
  {
    const ScratchHome home = support::scratch_directory();
    path = home.path();
    fs::create_directory_symlink(outside.path() / "dir", path / "link-to-dir");
    fs::create_symlink(outside.path() / "file", path / "link-to-file");
    fs::create_directory(path / "sub");
    // A link below the top level, to the whole outside directory: following it would delete both
    // files checked at the end.
    fs::create_directory_symlink(outside.path(), path / "sub" / "link-to-outside");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(read_file(outside.path() / "dir" / "kept"), "inside a linked directory");
  EXPECT_EQ(read_file(outside.path() / "file"), "a linked file");
}

TEST(ScratchHome, ReadOnlyDirectoriesInsideAreRemovedToo) {
  fs::path path;
  {
    const ScratchHome home = support::scratch_directory();
    path = home.path();
    fs::create_directories(path / "locked" / "inner");
    write_file(path / "locked" / "inner" / "file", "x");
    // Without the write bit, the file inside cannot be unlinked until removal has given the
    // permission back.
    fs::permissions(path / "locked" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
    // Locked last, since an ordinary user could no longer reach the inner directory afterwards.
    // With no permission bits at all, this one cannot even be listed.
    fs::permissions(path / "locked", fs::perms::none);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(ScratchHome, TakenNameLeadsToAFreshName) {
  const ScratchHome base = support::scratch_directory();
  fs::create_directory(base.path() / ".tmpAAAAAA");
  ScriptedSuffixes suffixes{{"AAAAAA", "BBBBBB"}};
  // std::ref keeps the counter in the local object. A copied callable would count its own calls
  // and leave this one at zero.
  const ScratchHome home = ScratchHome::create_in(base.path(), std::ref(suffixes));
  EXPECT_EQ(home.path(), base.path() / ".tmpBBBBBB");
  EXPECT_EQ(suffixes.calls, 2u);
}

TEST(ScratchHome, GivesUpAfterEveryAttemptMetATakenName) {
  const ScratchHome base = support::scratch_directory();
  fs::create_directory(base.path() / ".tmpAAAAAA");
  // The single suffix is repeated for every attempt, so each one meets the directory created
  // above.
  ScriptedSuffixes suffixes{{"AAAAAA"}};
  try {
    const ScratchHome home = ScratchHome::create_in(base.path(), std::ref(suffixes));
    FAIL() << "created " << home.path();
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EEXIST);
    // Giving up names the directory that was searched, unlike other failures, which name the full
    // path that was tried.
    EXPECT_NE(std::string(error.what())
                  .find("too many temporary files exist in \"" + base.path().string() + "\""),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(suffixes.calls, ScratchHome::kMaxAttempts);
}

TEST(ScratchHome, OtherFailureStopsAtOnceAndNamesThePathTried) {
  const ScratchHome base = support::scratch_directory();
  const fs::path missing = base.path() / "missing";
  // Only a taken name is worth another attempt. A missing parent gives ENOENT whatever the suffix,
  // so one call is expected although more suffixes could be had.
  ScriptedSuffixes suffixes{{"AAAAAA"}};
  try {
    const ScratchHome home = ScratchHome::create_in(missing, std::ref(suffixes));
    FAIL() << "created " << home.path();
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_NE(std::string(error.what()).find("\"" + (missing / ".tmpAAAAAA").string() + "\""),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(suffixes.calls, 1u);
}

TEST(ScratchHome, RelativeTemporaryDirectoryIsJoinedOntoTheWorkingDirectory) {
  // The process id keeps apart test processes that share a working directory.
  const fs::path relative = "scratch_home_test." + std::to_string(::getpid());
  fs::create_directory(relative);
  {
    const ScratchHome home = ScratchHome::create_in(relative);
    EXPECT_EQ(home.path().parent_path(), fs::current_path() / relative);
    EXPECT_TRUE(fs::is_directory(home.path()));
  }
  // Comes after the inner block, so the home has already removed itself and only its parent is
  // left.
  fs::remove_all(relative);
}

// The whole expected text, line feed included: callers compare it for equality with everything on
// standard error, so an additional message fails the test.
std::string left_home_warning(const fs::path& home, int error) {
  return "warning: could not remove the scratch home " + runner::quote_literal(home.native()) +
         ": " + runner::describe_os_error(error) + "\n";
}

TEST(ScratchHome, AHomeWithAnImmutableFileIsNamedOnStandardErrorAndLeft) {
  const ScratchHome base = support::scratch_directory();
  const fs::path home_path = base.path() / ".tmpAAAAAA";
  selftest::StandardErrorFile standard_error(base.path() / "stderr");
  std::optional<selftest::ImmutableFlag> immutable;  // cleared after the home's end
  {
    ScriptedSuffixes suffixes{{"AAAAAA"}};
    const ScratchHome home = ScratchHome::create_in(base.path(), std::ref(suffixes));
    fs::create_directory(home.path() / "sub");
    write_file(home.path() / "sub" / "stuck", "x");
    write_file(home.path() / "beside", "x");
    // Set only after the files are written. The flag's object is declared after the base directory
    // and so is destroyed before it, which lets the base remove the tree at the end.
    immutable.emplace(home.path() / "sub" / "stuck");
    if (!immutable->set()) GTEST_SKIP() << "chattr +i is refused here";
  }
  EXPECT_EQ(standard_error.take(), left_home_warning(home_path, EPERM));
  EXPECT_EQ(read_file(home_path / "sub" / "stuck"), "x");
  // One file that cannot be removed does not stop the removal of its neighbours.
  EXPECT_FALSE(fs::exists(home_path / "beside"));
}

TEST(ScratchHome, AHomeRemovedInFullSaysNothing) {
  const ScratchHome base = support::scratch_directory();
  selftest::StandardErrorFile standard_error(base.path() / "stderr");
  { const ScratchHome home = ScratchHome::create_in(base.path(), ScratchHome::random_suffix); }
  EXPECT_EQ(standard_error.take(), "");
}

TEST(ScratchHome, AMountPointLeftInsideIsNamedOnStandardErrorAndWhatItShowsIsKept) {
  const ScratchHome base = support::scratch_directory();
  const ScratchHome outside = support::scratch_directory();
  write_file(outside.path() / "precious", "keep me");
  const fs::path home_path = base.path() / ".tmpAAAAAA";
  // The mount is made in a child process with its own mount namespace, so the parent's view of the
  // directories is unaffected. Exit status 77 means that the system refused a step and the test is
  // skipped.
  const int code = selftest::child_exit_code([&] {
    if (!selftest::enter_user_and_mount_namespaces()) return 77;
    // Declared before the home and therefore destroyed after it, so that the warning from the
    // home's destructor still reaches the file.
    const selftest::StandardErrorFile standard_error(base.path() / "stderr");
    ScriptedSuffixes suffixes{{"AAAAAA"}};
    const ScratchHome home = ScratchHome::create_in(base.path(), std::ref(suffixes));
    fs::create_directory(home.path() / "mnt");
    const bool mounted = ::mount(outside.path().c_str(), (home.path() / "mnt").c_str(), nullptr,
                                 MS_BIND, nullptr) == 0;
    // The result is settled before the home is destroyed, so the removal runs while the mount is
    // still in place.
    return mounted ? 0 : 77;
  });
  ASSERT_GE(code, 0) << "the child did not end normally";
  if (code == 77) GTEST_SKIP() << "no user and mount namespaces here";
  // EBUSY is the answer to removing a directory that is a mount point.
  EXPECT_EQ(read_file(base.path() / "stderr"), left_home_warning(home_path, EBUSY));
  EXPECT_EQ(read_file(outside.path() / "precious"), "keep me");
  EXPECT_TRUE(fs::is_directory(home_path / "mnt"));
}

}  // namespace
