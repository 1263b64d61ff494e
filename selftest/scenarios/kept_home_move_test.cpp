// Kept homes moved into a test engine's outputs folder: whole, under a free
// name, across file systems (each kind of entry copied, or named with the
// reason it could not be), and left where they were when they cannot be.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "selftest/helpers/child_exit_code.hpp"
#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/user_namespace.hpp"
#include "tests/support/home/kept_home.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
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

// What fill_home made is in `folder`, and besides it only `extra`.
void expect_filled(const fs::path& folder, const std::set<std::string>& extra = {}) {
  std::set<std::string> expected{"a", "empty", "link", "replay.sh"};
  expected.insert(extra.begin(), extra.end());
  EXPECT_EQ(entries(folder), expected);
  EXPECT_EQ(read_file(folder / "replay.sh"), "#!/bin/sh\necho replayed\n");
  EXPECT_EQ(fs::status(folder / "replay.sh").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(read_file(folder / "a" / "b" / "record.json"), R"({"session":"s1"})");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link")));
  EXPECT_EQ(fs::read_symlink(folder / "link"), "../outside");
  EXPECT_TRUE(fs::is_empty(folder / "empty"));
}

// Why /dev/shm, another file system on most machines, cannot stand for one
// other than that of `disk` here; nothing when it can.
std::optional<std::string> no_other_file_system(const fs::path& disk) {
  struct stat shm {};
  struct stat disk_status {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(disk.c_str(), &disk_status) != 0 ||
      ::access("/dev/shm", W_OK) != 0) {
    return "no writable /dev/shm";
  }
  if (shm.st_dev == disk_status.st_dev) {
    return "/dev/shm is on the temporary directory's file system";
  }
  return std::nullopt;
}

// The home on the disk's temporary directory, or in /dev/shm: there the move
// has to copy.
class KeptHomeMove : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) return;
    if (const auto reason = no_other_file_system(destination_.path())) GTEST_SKIP() << *reason;
  }

  ScratchHome make_home() const {
    return GetParam() ? ScratchHome::create_in("/dev/shm", ScratchHome::random_suffix)
                      : support::scratch_directory();
  }

  const ScratchHome destination_ = support::scratch_directory();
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

// One kind of entry in a home moved across file systems.
struct EntryKindCase {
  const char* label;
  const char* name;  // of the entry in the home
  // Makes the entry at the path; why the row cannot run here, or nothing.
  std::function<std::optional<std::string>(const fs::path&)> make;
  std::string reason;  // why it cannot be copied; empty when it can
  // Checks the entry's copy; empty for an entry that cannot be copied.
  std::function<void(const fs::path&)> expect_copy;
};

void PrintTo(const EntryKindCase& c, std::ostream* os) {
  *os << c.label;
}

fs::perms permissions_of(const fs::path& path) {
  return fs::symlink_status(path).permissions();
}

std::optional<std::string> make_fifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) return "mkfifo: " + runner::describe_os_error(errno);
  fs::permissions(path, fs::perms(0640));
  return std::nullopt;
}

std::optional<std::string> make_socket(const fs::path& path) {
  const runner::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return "the socket's path is too long";
  std::strcpy(address.sun_path, path.c_str());
  if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return "no socket bound here: " + runner::describe_os_error(errno);
  }
  return std::nullopt;
}

std::optional<std::string> make_device(const fs::path& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
    return "no device made here (it needs CAP_MKNOD): " + runner::describe_os_error(errno);
  }
  return std::nullopt;
}

std::optional<std::string> make_unreadable_file(const fs::path& path) {
  if (::geteuid() == 0) return "root reads any file";
  std::ofstream(path) << "secret";
  fs::permissions(path, fs::perms::none);
  return std::nullopt;
}

class EntryKindAcrossFileSystems : public testing::TestWithParam<EntryKindCase> {
 protected:
  void SetUp() override {
    if (const auto reason = no_other_file_system(destination_.path())) GTEST_SKIP() << *reason;
  }

  const ScratchHome destination_ = support::scratch_directory();
};

// Beside the ordinary entries of fill_home, what can be copied is copied
// with its kind and mode, and the home moves; what cannot is named in the
// warning with its reason, while the rest is copied and the home stays whole
// beside its copy.
TEST_P(EntryKindAcrossFileSystems, IsCopiedOrNamedWithTheReason) {
  const EntryKindCase& c = GetParam();
  const ScratchHome home = ScratchHome::create_in("/dev/shm", ScratchHome::random_suffix);
  fill_home(home.path());
  if (const auto reason = c.make(home.path() / c.name)) GTEST_SKIP() << *reason;

  testing::internal::CaptureStderr();
  const fs::path moved = support::move_kept_home(home.path(), destination_.path(), "some_test");
  const std::string warning = testing::internal::GetCapturedStderr();

  EXPECT_EQ(moved, destination_.path() / "some_test");
  if (c.reason.empty()) {
    EXPECT_EQ(warning, "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.path()))) << "the original stayed";
    expect_filled(moved, {c.name});
    c.expect_copy(moved / c.name);
  } else {
    EXPECT_EQ(warning, "warning: the scratch home " + runner::quote_literal(home.path().native()) +
                           " stays where it is, beside its copy " +
                           runner::quote_literal(moved.native()) +
                           ", which lacks what could not be copied:\n  \"" + c.name +
                           "\": " + c.reason + "\n");
    expect_filled(moved);
    expect_filled(home.path(), {c.name});
  }
}

INSTANTIATE_TEST_SUITE_P(
    , EntryKindAcrossFileSystems,
    testing::Values(
        EntryKindCase{"NamedPipe", "pipe", make_fifo, "",
                      [](const fs::path& copy) {
                        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(copy)));
                        EXPECT_EQ(permissions_of(copy), fs::perms(0640));
                      }},
        EntryKindCase{"SymbolicLinkToADirectory", "to-a",
                      [](const fs::path& path) -> std::optional<std::string> {
                        fs::create_directory_symlink("a", path);
                        return std::nullopt;
                      },
                      "",
                      [](const fs::path& copy) {
                        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(copy)));
                        EXPECT_EQ(fs::read_symlink(copy), "a");
                      }},
        EntryKindCase{"FileWithItsMode", "tool.sh",
                      [](const fs::path& path) -> std::optional<std::string> {
                        std::ofstream(path) << "#!/bin/sh\n";
                        fs::permissions(path, fs::perms(0751));
                        return std::nullopt;
                      },
                      "",
                      [](const fs::path& copy) {
                        EXPECT_EQ(read_file(copy), "#!/bin/sh\n");
                        EXPECT_EQ(permissions_of(copy), fs::perms(0751));
                      }},
        // Its mode comes once its file is in it.
        EntryKindCase{"ReadOnlyDirectory", "locked",
                      [](const fs::path& path) -> std::optional<std::string> {
                        fs::create_directory(path);
                        std::ofstream(path / "inside") << "x";
                        fs::permissions(path, fs::perms(0500));
                        return std::nullopt;
                      },
                      "",
                      [](const fs::path& copy) {
                        EXPECT_EQ(permissions_of(copy), fs::perms(0500));
                        EXPECT_EQ(read_file(copy / "inside"), "x");
                      }},
        EntryKindCase{"Socket", "sock", make_socket, "a socket cannot be copied", {}},
        EntryKindCase{
            "CharacterDevice", "null", make_device, "a character device cannot be copied", {}},
        EntryKindCase{"UnreadableFile",
                      "secret",
                      make_unreadable_file,
                      "cannot be read: Permission denied (os error 13)",
                      {}}),
    [](const testing::TestParamInfo<EntryKindCase>& info) {
      return std::string(info.param.label);
    });

// A copy that cannot be made whole (the other file system fills up) is taken
// back, and the home stays complete where it was. The small file system is
// a tmpfs mounted in namespaces of a child's own.
TEST(KeptHomeCopy, ACopyThatFailsIsRemovedAndTheHomeStays) {
  const ScratchHome home = support::scratch_directory();
  const ScratchHome small = support::scratch_directory();
  fill_home(home.path());
  const std::string big(1 << 20, 'x');
  std::ofstream(home.path() / "big") << big;
  const int code = selftest::child_exit_code([&] {
    if (!selftest::enter_user_and_mount_namespaces() ||
        ::mount("tmpfs", small.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      return 77;
    }
    try {
      support::move_kept_home(home.path(), small.path(), "some_test");
      return 1;
    } catch (const std::system_error& error) {
      if (error.code().value() != ENOSPC) return 2;
    }
    return fs::is_empty(small.path()) ? 0 : 3;
  });
  if (code == 77) GTEST_SKIP() << "no tmpfs mounted in user and mount namespaces here";
  EXPECT_EQ(code, 0) << "1: the move succeeded, 2: it failed otherwise, 3: the copy stayed";
  EXPECT_EQ(read_file(home.path() / "big"), big);
  expect_filled(home.path(), {"big"});
}

// A failed scope's home ends up in the outputs folder, named after the home
// itself outside a test, and the note names it there.
TEST(KeptHomeInOutputs, AFailedHomeMovesAndItsNoteNamesTheNewPlace) {
  const ScratchHome base = support::scratch_directory();
  const ScratchHome outputs = support::scratch_directory();
  const support::FailedHomes failed_homes{.keep = true, .destination = outputs.path()};
  fs::path original;
  testing::internal::CaptureStdout();
  try {
    const ScratchHome home =
        ScratchHome::create_in(base.path(), ScratchHome::random_suffix, failed_homes);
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
  const ScratchHome outputs = support::scratch_directory();
  const fs::path missing = outputs.path() / "missing";
  const ScratchHome home = support::scratch_directory();
  testing::internal::CaptureStderr();
  EXPECT_EQ(support::keep_failed_home(home.path(), missing), home.path());
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_directory(home.path()));
  EXPECT_EQ(warning, "warning: the scratch home stays where it is: failed to create directory \"" +
                         (missing / home.path().filename()).native() +
                         "\": No such file or directory (os error 2)\n");
  fs::remove_all(home.path());  // no longer recorded, so its owner leaves it
}

TEST(KeptHomeInOutputs, WithoutADestinationTheHomeStaysWithoutAWord) {
  const ScratchHome home = support::scratch_directory();
  testing::internal::CaptureStderr();
  EXPECT_EQ(support::keep_failed_home(home.path(), std::nullopt), home.path());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::is_directory(home.path()));
  fs::remove_all(home.path());
}

}  // namespace
