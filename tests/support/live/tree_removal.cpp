#include "tests/support/live/tree_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/base/file.hpp"

namespace support {
namespace {

// Directories held open at once; deeper levels are moved up (see lift).
constexpr std::size_t kMaxOpenDirectories = 64;
// Passes over one directory that keeps refilling, before giving up on it.
constexpr unsigned kMaxPasses = 4096;

constexpr mode_t kOwnerAll = S_IRWXU;

// The status of the open `fd` with its mount id; false with errno set when
// the system gives none.
bool stat_with_mount(int fd, struct statx& status) {
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MODE | STATX_MNT_ID, &status) != 0) return false;
  if ((status.stx_mask & STATX_MNT_ID) != 0) return true;
  errno = ENOSYS;
  return false;
}

// The permission bits of the open `fd` when it lies on the mount `mount_id`.
// -1 with errno set otherwise: EBUSY for a mount point, whose device number
// may well be the same (a bind mount), so only the mount id tells.
int mode_on_mount(int fd, std::uint64_t mount_id) {
  struct statx status {};
  if (!stat_with_mount(fd, status)) return -1;
  if (status.stx_mnt_id != mount_id) {
    errno = EBUSY;
    return -1;
  }
  return status.stx_mode & 07777;
}

// A directory without read permission for its owner cannot be opened for
// reading, and fchmod needs a descriptor that can. The permission is added
// through a path descriptor instead: its /proc name reaches exactly the inode
// opened, never a link, and the directory is then opened through it, so its
// name is looked up once.
int open_unreadable(int parent, const char* name, std::uint64_t mount_id) {
  const runner::UniqueFd path(
      ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!path) return -1;
  const int mode = mode_on_mount(path.get(), mount_id);
  if (mode < 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(path.get());
  if (::chmod(self.c_str(), static_cast<mode_t>(mode) | kOwnerAll) != 0) return -1;
  return ::openat(path.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens the directory `name` of `parent` for reading, without following a
// link, and gives its owner full access to it. -1 with errno set when it is
// no directory (ELOOP, ENOTDIR), is a mount point (EBUSY) or cannot be opened.
int open_directory(int parent, const char* name, std::uint64_t mount_id) {
  runner::UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return errno == EACCES ? open_unreadable(parent, name, mount_id) : -1;
  const int mode = mode_on_mount(fd.get(), mount_id);
  if (mode < 0) return -1;
  if ((mode & kOwnerAll) != kOwnerAll) ::fchmod(fd.get(), static_cast<mode_t>(mode) | kOwnerAll);
  return fd.release();
}

bool is_dot_or_dot_dot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// A depth-first walk with an explicit stack of open directories: each frame
// is emptied, then removed from the frame below it. A directory that is not
// empty after a pass that removed something gets another pass, since entries
// renamed into it during a pass may not be listed.
class TreeRemoval {
 public:
  TreeRemoval(int base, std::uint64_t mount_id, const BeforeDirectoryOpen& before_open)
      : base_(base), mount_id_(mount_id), before_open_(before_open) {}

  ~TreeRemoval() {
    for (Frame& frame : stack_) ::closedir(frame.stream);
  }
  TreeRemoval(const TreeRemoval&) = delete;
  TreeRemoval& operator=(const TreeRemoval&) = delete;

  // 0 when the root is gone, else the error that kept it.
  int run(const std::string& root_name) {
    descend(base_, root_name.c_str());
    while (!stack_.empty()) step();
    return root_gone_ ? 0 : first_error_;
  }

 private:
  struct Frame {
    DIR* stream;       // owns the directory's descriptor
    std::string name;  // in the directory below on the stack, or in base_
    bool progress = false;
    unsigned passes = 0;
  };

  static int fd_of(const Frame& frame) { return ::dirfd(frame.stream); }

  int parent_fd() const { return stack_.size() > 1 ? fd_of(stack_[stack_.size() - 2]) : base_; }

  void step() {
    errno = 0;
    const dirent* entry = ::readdir(stack_.back().stream);
    if (entry == nullptr) {
      end_pass();
    } else if (!is_dot_or_dot_dot(entry->d_name)) {
      remove_entry(entry->d_name);
    }
  }

  // Unlinks a file or link; a directory is opened and walked.
  void remove_entry(const char* name) {
    Frame& top = stack_.back();
    if (::unlinkat(fd_of(top), name, 0) == 0) {
      top.progress = true;
    } else if (errno == EISDIR || errno == EPERM) {
      if (stack_.size() < kMaxOpenDirectories) {
        if (before_open_) before_open_(fd_of(top), name);
        descend(fd_of(top), name);
      } else {
        lift(name);
      }
    } else {
      entry_failed(errno);
    }
  }

  // Pushes the directory `name` of `parent`, or removes what took its name.
  void descend(int parent, const char* name) {
    runner::UniqueFd fd(open_directory(parent, name, mount_id_));
    if (!fd) {
      // Swapped for a link or a file since it was seen: remove that instead.
      if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent, name, 0) == 0) {
        entry_removed();
      } else {
        entry_failed(errno);
      }
      return;
    }
    DIR* stream = ::fdopendir(fd.get());
    if (stream == nullptr) {
      entry_failed(errno);
      return;
    }
    fd.release();
    stack_.push_back(Frame{stream, name});
  }

  // An entry of the directory on top, or the root when none is open, was
  // removed.
  void entry_removed() {
    if (stack_.empty()) {
      root_gone_ = true;
    } else {
      stack_.back().progress = true;
    }
  }

  // An entry, or the root, could not be removed: it stays unless it had
  // gone already.
  void entry_failed(int error) {
    if (error == ENOENT) {
      if (stack_.empty()) root_gone_ = true;
    } else if (first_error_ == 0) {
      first_error_ = error;
    }
  }

  // Too deep to open one more level: the directory moves up into the root,
  // whose next pass removes it with the levels in between closed by then.
  void lift(const char* name) {
    const int root = fd_of(stack_.front());
    for (;;) {
      const std::string target = ".lifted-" + std::to_string(lifted_++);
      if (::renameat2(fd_of(stack_.back()), name, root, target.c_str(), RENAME_NOREPLACE) == 0) {
        stack_.back().progress = true;
        stack_.front().progress = true;
        return;
      }
      if (errno != EEXIST) {
        entry_failed(errno);
        return;
      }
    }
  }

  // The directory on top was listed to its end: remove it, or take another
  // pass when it refilled, or leave it.
  void end_pass() {
    Frame& top = stack_.back();
    const int parent = parent_fd();
    bool removed = ::unlinkat(parent, top.name.c_str(), AT_REMOVEDIR) == 0;
    int error = removed ? 0 : errno;
    if (error == ENOTDIR) {
      // Its name now holds a link or a file: the directory moved away.
      removed = ::unlinkat(parent, top.name.c_str(), 0) == 0;
      error = removed ? 0 : errno;
    } else if ((error == ENOTEMPTY || error == EEXIST) && top.progress &&
               ++top.passes < kMaxPasses) {
      top.progress = false;
      ::rewinddir(top.stream);
      return;
    }
    ::closedir(top.stream);
    stack_.pop_back();
    if (removed) {
      entry_removed();
    } else {
      entry_failed(error);
    }
  }

  const int base_;
  const std::uint64_t mount_id_;
  const BeforeDirectoryOpen& before_open_;
  std::vector<Frame> stack_;
  unsigned long lifted_ = 0;
  bool root_gone_ = false;
  int first_error_ = 0;
};

}  // namespace

int remove_tree(const std::filesystem::path& root,
                const BeforeDirectoryOpen& before_open) noexcept {
  try {
    // The directory holding the root is the caller's to trust; from the root
    // down, nothing is followed and nothing is entered off its mount.
    const runner::UniqueFd base(
        ::open(root.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A root whose parent is missing is gone as well.
    if (!base) return errno == ENOENT ? 0 : errno;
    struct statx status {};
    if (!stat_with_mount(base.get(), status)) return errno;
    return TreeRemoval(base.get(), status.stx_mnt_id, before_open).run(root.filename().native());
  } catch (...) {
    // Out of memory for a name or a frame.
    return ENOMEM;
  }
}

}  // namespace support
