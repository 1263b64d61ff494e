/*
 * Checks that remove_tree deletes a whole tree yet never reaches through a symbolic link or into
 * another mounted file system. The tests build the tree as "home" inside a scratch directory, call
 * remove_tree on it and look at what is left. Where a link leads out of the tree, an Outside
 * object acts as witness: its mode and contents must be the same afterwards.
 */
#include "tests/support/tree_removal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "runner/base/file.hpp"
#include "tests/support/scratch_home.hpp"

namespace {

namespace fs = std::filesystem;
using support::remove_tree;
using support::ScratchHome;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// lstat reports on a link itself and not on its target. The mask drops the file type and keeps the
// permission, set-id and sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// symlink_status does not follow links, so a dangling link still counts as present; fs::exists on
// the path alone would call it gone.
bool gone(const fs::path& path) {
  return !fs::exists(fs::symlink_status(path));
}

// A directory outside the tree, read-only, with a file and a directory in it.
class Outside {
 public:
  // The chmod comes last because an unprivileged process cannot create entries in a directory it
  // may not write to.
  Outside() {
    write_file(dir_.path() / "precious", "keep me");
    fs::create_directory(dir_.path() / "kept");
    ::chmod(dir_.path().c_str(), 0500);
  }
  // A destructor's body runs before its members are destroyed, so the directory is writable again
  // by the time dir_ goes.
  ~Outside() { ::chmod(dir_.path().c_str(), 0700); }
  Outside(const Outside&) = delete;
  Outside& operator=(const Outside&) = delete;

  const fs::path& path() const { return dir_.path(); }

  // The mode shows whether a removal opened the directory up through a link, even if it then
  // deleted nothing. The other two checks show lost contents.
  void expect_untouched() const {
    EXPECT_EQ(mode_of(path()), 0500u);
    EXPECT_EQ(read_file(path() / "precious"), "keep me");
    EXPECT_TRUE(fs::is_directory(path() / "kept"));
  }

 private:
  const ScratchHome dir_ = ScratchHome::create();
};

TEST(TreeRemoval, ADirectorySwappedForALinkWhileRemovedLeavesTheLinkTargetUntouched) {
  const Outside outside;
  const ScratchHome parent = ScratchHome::create();
  const fs::path root = parent.path() / "home";
  fs::create_directories(root / "sub" / "inner");
  write_file(root / "sub" / "file", "x");
  // A read-only directory beside it, which must be opened up to be emptied.
  fs::create_directory(root / "locked");
  write_file(root / "locked" / "file", "x");
  ::chmod((root / "locked").c_str(), 0500);

  int swaps = 0;
  // An ASSERT that fails in here leaves only the lambda, and the removal goes on; the checks after
  // the call still run.
  remove_tree(root, [&](int parent_fd, std::string_view name) {
    if (name != "sub") return;
    ++swaps;
    // The directory moves aside within the tree, and a link to the outside
    // takes its name, between the check and the open.
    ASSERT_EQ(::renameat(parent_fd, "sub", parent_fd, "sub-moved"), 0);
    ASSERT_EQ(::symlinkat(outside.path().c_str(), parent_fd, "sub"), 0);
  });
  // Exactly one swap proves that the hook fired, without which the test would show nothing, and
  // that the link now named "sub" was not announced again. The moved directory is still inside the
  // root, so it has to go too.
  EXPECT_EQ(swaps, 1);
  EXPECT_TRUE(gone(root));
  outside.expect_untouched();
}

TEST(TreeRemoval, ARootThatIsALinkIsRemovedAsALink) {
  const Outside outside;
  const ScratchHome parent = ScratchHome::create();
  const fs::path root = parent.path() / "home";
  fs::create_directory_symlink(outside.path(), root);
  remove_tree(root);
  EXPECT_TRUE(gone(root));
  outside.expect_untouched();
}

// The modes are cleared from the innermost directory outwards: once an outer one has lost its
// search permission, an unprivileged process can no longer reach the inner ones by path.
TEST(TreeRemoval, DirectoriesWithoutAnyPermissionAreOpenedUpAndRemoved) {
  const ScratchHome parent = ScratchHome::create();
  const fs::path root = parent.path() / "home";
  fs::create_directories(root / "a" / "b");
  write_file(root / "a" / "b" / "file", "x");
  ::chmod((root / "a" / "b").c_str(), 0);
  ::chmod((root / "a").c_str(), 0);
  ::chmod(root.c_str(), 0);
  remove_tree(root);
  EXPECT_TRUE(gone(root));
}

TEST(TreeRemoval, ATreeDeeperThanTheOpenDirectoryBoundIsRemoved) {
  // Built through descriptors: its paths are far beyond PATH_MAX.
  constexpr int kLevels = 500;
  const ScratchHome parent = ScratchHome::create();
  const fs::path root = parent.path() / "home";
  fs::create_directory(root);
  runner::UniqueFd directory = runner::open_file(root, O_RDONLY | O_DIRECTORY);
  // Each round opens the new child relative to its parent before reset closes the parent, so the
  // depth costs no extra descriptors. 500 levels of "/directory" add 5000 bytes to the path,
  // against a PATH_MAX of 4096 on Linux.
  for (int level = 0; level < kLevels && directory; ++level) {
    ASSERT_EQ(::mkdirat(directory.get(), "directory", 0700), 0);
    directory.reset(::openat(directory.get(), "directory", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  ASSERT_TRUE(directory);
  const runner::UniqueFd file(
      ::openat(directory.get(), "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file);
  directory.reset();
  remove_tree(root);
  EXPECT_TRUE(gone(root));
}

// In a mount namespace of its own (a user namespace makes that possible
// without privileges), a file system mounted inside the tree: the removal
// leaves what it holds. Exit status 77 when namespaces are not available.
int remove_tree_around_a_mount(const fs::path& root) {
  // The ids are read before unshare, because in the new user namespace they show as the overflow
  // id until a mapping is written.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
  // The kernel lets an unprivileged process write gid_map only after setgroups is denied. Each
  // temporary stream is flushed and closed at the end of its statement, which keeps that order.
  // For uid 1000 the map reads "0 1000 1": id 0 inside is 1000 outside, for a range of one id.
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  const fs::path mount_point = root / "mounted";
  if (::mount("none", mount_point.c_str(), "tmpfs", 0, nullptr) != 0) return 77;
  write_file(mount_point / "kept", "on another file system");
  remove_tree(root);
  // The file has to be read here, since the mount is visible only in this process's namespace.
  return read_file(mount_point / "kept") == "on another file system" ? 0 : 1;
}

TEST(TreeRemoval, DoesNotDescendIntoAnotherFileSystem) {
  const ScratchHome parent = ScratchHome::create();
  const fs::path root = parent.path() / "home";
  fs::create_directories(root / "mounted");
  write_file(root / "beside", "x");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that it runs neither the destructor of its copy of parent
  // nor the rest of the test program.
  if (child == 0) ::_exit(remove_tree_around_a_mount(root));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user and mount namespaces here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the removal emptied the mounted file system";
  // The root itself is not expected to be gone: rmdir refuses a directory that is a mount point in
  // the caller's namespace.
  EXPECT_TRUE(gone(root / "beside"));
}

}  // namespace
