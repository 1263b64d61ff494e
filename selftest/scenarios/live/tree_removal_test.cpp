/*
 * Runs remove_tree on real directory trees and checks both its result, 0 or an errno value, and
 * what is left on disk afterwards. The trees stand in scratch directories, while Outside supplies
 * a separate read-only directory that links and mounts lead to and that must come through
 * unchanged. The mount cases run in a child process, because entering new namespaces changes the
 * process that does it; the child packs its findings into its exit code, and the parent turns them
 * back into separate expectations.
 */
#include "tests/support/live/tree_removal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "runner/base/file.hpp"
#include "selftest/helpers/child_exit_code.hpp"
#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/immutable_flag.hpp"
#include "selftest/helpers/user_namespace.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::remove_tree;
using support::ScratchHome;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using selftest::read_file;

// lstat reports on a link itself, not on its target. The mask drops the file type bits, so a
// read-only directory gives plain 0500. When lstat fails, the test is marked failed and the result
// is 0, as the struct starts zeroed.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A link whose target is missing still counts as present here; fs::exists on the bare path would
// follow the link and call it gone.
bool gone(const fs::path& path) {
  return !fs::exists(fs::symlink_status(path));
}

// A directory outside the tree, read-only, with a file and a directory in it.
class Outside {
 public:
  Outside() {
    // Both entries are made before the chmod, since a directory with mode 0500 takes no new
    // entries from an ordinary user.
    write_file(dir_.path() / "precious", "keep me");
    fs::create_directory(dir_.path() / "kept");
    ::chmod(dir_.path().c_str(), 0500);
  }
  // Members are destroyed after this body, so the directory is writable again by the time dir_
  // goes.
  ~Outside() { ::chmod(dir_.path().c_str(), 0700); }
  Outside(const Outside&) = delete;
  Outside& operator=(const Outside&) = delete;

  const fs::path& path() const { return dir_.path(); }

  // The mode is checked as well as the contents: a removal that followed a link could open the
  // directory up without deleting anything yet.
  void expect_untouched() const {
    EXPECT_EQ(mode_of(path()), 0500u);
    EXPECT_EQ(read_file(path() / "precious"), "keep me");
    EXPECT_TRUE(fs::is_directory(path() / "kept"));
  }

 private:
  const ScratchHome dir_ = support::scratch_directory();
};

TEST(TreeRemoval, ADirectorySwappedForALinkWhileRemovedLeavesTheLinkTargetUntouched) {
  const Outside outside;
  const ScratchHome parent = support::scratch_directory();
  const fs::path root = parent.path() / "home";
  fs::create_directories(root / "sub" / "inner");
  write_file(root / "sub" / "file", "x");
  // A read-only directory beside it, which must be opened up to be emptied.
  fs::create_directory(root / "locked");
  write_file(root / "locked" / "file", "x");
  ::chmod((root / "locked").c_str(), 0500);

  int swaps = 0;
  const int result = remove_tree(root, [&](int parent_fd, std::string_view name) {
    // The callback sees other names too and lets them pass. An ASSERT that fails below leaves only
    // this callback, not the test.
    if (name != "sub") return;
    ++swaps;
    // The directory moves aside within the tree, and a link to the outside
    // takes its name, between the check and the open.
    ASSERT_EQ(::renameat(parent_fd, "sub", parent_fd, "sub-moved"), 0);
    ASSERT_EQ(::symlinkat(outside.path().c_str(), parent_fd, "sub"), 0);
  });
  // Without this count the test would also pass if the callback never met the name and no swap
  // took place.
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(result, 0);
  // The directory that was moved to sub-moved has to go as well, or the root could not be removed.
  EXPECT_TRUE(gone(root));
  outside.expect_untouched();
}

TEST(TreeRemoval, ARootThatIsALinkIsRemovedAsALink) {
  const Outside outside;
  const ScratchHome parent = support::scratch_directory();
  const fs::path root = parent.path() / "home";
  fs::create_directory_symlink(outside.path(), root);
  EXPECT_EQ(remove_tree(root), 0);
  EXPECT_TRUE(gone(root));
  outside.expect_untouched();
}

// The modes are cleared from the innermost directory outwards: once a directory lacks search
// permission, an ordinary user can no longer reach the paths below it.
TEST(TreeRemoval, DirectoriesWithoutAnyPermissionAreOpenedUpAndRemoved) {
  const ScratchHome parent = support::scratch_directory();
  const fs::path root = parent.path() / "home";
  fs::create_directories(root / "a" / "b");
  write_file(root / "a" / "b" / "file", "x");
  ::chmod((root / "a" / "b").c_str(), 0);
  ::chmod((root / "a").c_str(), 0);
  ::chmod(root.c_str(), 0);
  EXPECT_EQ(remove_tree(root), 0);
  EXPECT_TRUE(gone(root));
}

TEST(TreeRemoval, ATreeDeeperThanTheOpenDirectoryBoundIsRemoved) {
  // Built through descriptors: its paths are far beyond PATH_MAX.
  constexpr int kLevels = 500;
  const ScratchHome parent = support::scratch_directory();
  const fs::path root = parent.path() / "home";
  fs::create_directory(root);
  runner::UniqueFd directory = runner::open_file(root, O_RDONLY | O_DIRECTORY);
  // Each level adds "/directory", 10 bytes, so 500 levels make a path of over 5000 bytes against
  // the 4096 of PATH_MAX on Linux. A failed open ends the loop, and the check after it reports
  // that.
  for (int level = 0; level < kLevels && directory; ++level) {
    ASSERT_EQ(::mkdirat(directory.get(), "directory", 0700), 0);
    // The new directory is opened through the old descriptor before reset replaces it, so the
    // building itself holds only one level open between steps.
    directory.reset(::openat(directory.get(), "directory", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  ASSERT_TRUE(directory);
  const runner::UniqueFd file(
      ::openat(directory.get(), "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file);
  directory.reset();
  EXPECT_EQ(remove_tree(root), 0);
  EXPECT_TRUE(gone(root));
}

// Where a mount inside the tree comes from.
enum class Source { Tmpfs, OutsideDirectory, OutsideFile };

struct MountCase {
  std::string label;
  std::string mount_point;  // below the root; empty for the root itself
  Source source;
};

void PrintTo(const MountCase& c, std::ostream* os) {
  *os << c.label;
}

// What the child found wrong, one bit each.
constexpr int kWrongResult = 1;
constexpr int kMountPointGone = 2;
constexpr int kBesideLeft = 4;
constexpr int kMountedDataLost = 8;
// The four bits above add up to at most 15, so 77 cannot be a mixture of findings.
constexpr int kNoNamespaces = 77;

// In the child: mounts as `mount_case` says below `root` (or over it), with
// `outside` as the bind source, removes the tree and checks what is left.
int remove_tree_around_a_mount(const fs::path& root, const fs::path& outside,
                               const MountCase& mount_case) {
  // This comes before the mounts: it gives the child the right to mount, and keeps the mounts in a
  // namespace that the parent does not share.
  if (!selftest::enter_user_and_mount_namespaces()) return kNoNamespaces;
  const fs::path mount_point = root / mount_case.mount_point;
  int mounted = -1;
  switch (mount_case.source) {
    case Source::Tmpfs:
      fs::create_directories(mount_point);
      mounted = ::mount("none", mount_point.c_str(), "tmpfs", 0, nullptr);
      // Written after the mount, so that the file lands on the tmpfs and not in the directory
      // beneath it.
      write_file(mount_point / "kept", "on another file system");
      break;
    case Source::OutsideDirectory:
      fs::create_directories(mount_point);
      mounted = ::mount(outside.c_str(), mount_point.c_str(), nullptr, MS_BIND, nullptr);
      break;
    case Source::OutsideFile:
      // A file can only be bound over something that already exists and is not a directory, hence
      // the empty file.
      write_file(mount_point, "");
      mounted =
          ::mount((outside / "precious").c_str(), mount_point.c_str(), nullptr, MS_BIND, nullptr);
      break;
  }
  if (mounted != 0) return kNoNamespaces;
  const bool root_mounted = mount_case.mount_point.empty();
  // With an empty mount point the root shows the outside directory, and this file would be aimed
  // at that instead of the tree.
  if (!root_mounted) write_file(root / "beside", "x");

  int wrong = 0;
  if (remove_tree(root) != EBUSY) wrong |= kWrongResult;
  if (!fs::exists(fs::symlink_status(mount_point))) wrong |= kMountPointGone;
  if (!root_mounted && !gone(root / "beside")) wrong |= kBesideLeft;
  // Only the tmpfs has to be examined here, as it is out of the parent's sight. What a bind mount
  // shows is the outside directory, which the parent checks itself.
  if (mount_case.source == Source::Tmpfs &&
      read_file(mount_point / "kept") != "on another file system") {
    wrong |= kMountedDataLost;
  }
  return wrong;
}

class TreeRemovalAroundMounts : public testing::TestWithParam<MountCase> {};

TEST_P(TreeRemovalAroundMounts, LeavesTheMountPointAndWhatItShowsAndSaysSo) {
  const Outside outside;
  const ScratchHome parent = support::scratch_directory();
  const fs::path root = parent.path() / "home";
  // The bind_of_a_file case puts its mount point in this directory, and write_file creates no
  // directories.
  fs::create_directories(root / "a");
  const int wrong = selftest::child_exit_code(
      [&] { return remove_tree_around_a_mount(root, outside.path(), GetParam()); });
  // Comes before the bits are read, since in a negative number they would mean nothing.
  ASSERT_GE(wrong, 0) << "the child did not end normally";
  if (wrong == kNoNamespaces) GTEST_SKIP() << "no user and mount namespaces here";
  EXPECT_EQ(wrong & kWrongResult, 0) << "the removal did not report the mount point (EBUSY)";
  EXPECT_EQ(wrong & kMountPointGone, 0) << "the mount point was removed";
  EXPECT_EQ(wrong & kBesideLeft, 0) << "an entry beside the mount point stayed";
  EXPECT_EQ(wrong & kMountedDataLost, 0) << "the removal emptied the mounted file system";
  outside.expect_untouched();
}

// The labels become part of the test names, so they keep to letters, digits and underscores and
// must differ from each other.
INSTANTIATE_TEST_SUITE_P(
    , TreeRemovalAroundMounts,
    testing::Values(MountCase{"tmpfs", "mounted", Source::Tmpfs},
                    MountCase{"bind_of_a_directory", "mounted", Source::OutsideDirectory},
                    MountCase{"bind_two_levels_down", "a/b/mounted", Source::OutsideDirectory},
                    MountCase{"bind_over_the_root", "", Source::OutsideDirectory},
                    MountCase{"bind_of_a_file", "a/mounted-file", Source::OutsideFile}),
    [](const testing::TestParamInfo<MountCase>& info) { return info.param.label; });

TEST(TreeRemoval, AnImmutableFileStaysAndItsErrorIsReported) {
  const ScratchHome parent = support::scratch_directory();
  const fs::path root = parent.path() / "home";
  fs::create_directories(root / "sub");
  write_file(root / "sub" / "stuck", "x");
  write_file(root / "beside", "x");
  {
    // The flag is meant to last for this block only: the removal after it works on what the first
    // one left and must then succeed.
    const selftest::ImmutableFlag immutable(root / "sub" / "stuck");
    if (!immutable.set()) GTEST_SKIP() << "chattr +i is refused here";
    EXPECT_EQ(remove_tree(root), EPERM);
    EXPECT_EQ(read_file(root / "sub" / "stuck"), "x");
    // One entry that cannot be removed does not end the work: its neighbours still go, and the
    // error is returned all the same.
    EXPECT_TRUE(gone(root / "beside"));
  }
  EXPECT_EQ(remove_tree(root), 0);
  EXPECT_TRUE(gone(root));
}

TEST(TreeRemoval, ARootThatIsAlreadyGoneCountsAsRemoved) {
  const ScratchHome parent = support::scratch_directory();
  // The second path lacks its parent directory too, so the lookup fails one step earlier than for
  // the first.
  for (const fs::path& root : {parent.path() / "never-made", parent.path() / "no" / "parent"}) {
    EXPECT_EQ(remove_tree(root), 0) << root;
  }
}

}  // namespace
