#include "tests/support/tree_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// A directory without read permission for its owner cannot be opened for
// reading, and fchmod needs a descriptor that can. The permission is added
// through a path descriptor instead: its /proc name reaches exactly the inode
// opened, never a link, and the directory is then opened through it, so its
// name is looked up once.
int open_unreadable(int parent, const char* name, dev_t device) {
  const runner::UniqueFd path(
      ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!path) return -1;
  struct stat status {};
  if (::fstat(path.get(), &status) != 0) return -1;
  if (status.st_dev != device) {
    errno = EXDEV;
    return -1;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(path.get());
  if (::chmod(self.c_str(), (status.st_mode & 07777) | kOwnerAll) != 0) return -1;
  return ::openat(path.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens the directory `name` of `parent` for reading, without following a
// link, and gives its owner full access to it. -1 with errno set when it is
// no directory (ELOOP, ENOTDIR), lies on another file system (EXDEV) or
// cannot be opened.
int open_directory(int parent, const char* name, dev_t device) {
  runner::UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return errno == EACCES ? open_unreadable(parent, name, device) : -1;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || status.st_dev != device) {
    errno = EXDEV;
    return -1;
  }
  if ((status.st_mode & kOwnerAll) != kOwnerAll) {
    ::fchmod(fd.get(), (status.st_mode & 07777) | kOwnerAll);
  }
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
  TreeRemoval(int base, dev_t device, const BeforeDirectoryOpen& before_open)
      : base_(base), device_(device), before_open_(before_open) {}

  ~TreeRemoval() {
    for (Frame& frame : stack_) ::closedir(frame.stream);
  }
  TreeRemoval(const TreeRemoval&) = delete;
  TreeRemoval& operator=(const TreeRemoval&) = delete;

  void run(const std::string& root_name) {
    if (!descend(base_, root_name.c_str())) return;
    while (!stack_.empty()) step();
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
    }
  }

  // Pushes the directory `name` of `parent`; false when it is not pushed.
  bool descend(int parent, const char* name) {
    runner::UniqueFd fd(open_directory(parent, name, device_));
    if (!fd) {
      // Swapped for a link or a file since it was seen: remove that instead.
      if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent, name, 0) == 0) {
        mark_progress();
      }
      return false;
    }
    DIR* stream = ::fdopendir(fd.get());
    if (stream == nullptr) return false;
    fd.release();
    stack_.push_back(Frame{stream, name});
    return true;
  }

  void mark_progress() {
    if (!stack_.empty()) stack_.back().progress = true;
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
      if (errno != EEXIST) return;
    }
  }

  // The directory on top was listed to its end: remove it, or take another
  // pass when it refilled, or leave it.
  void end_pass() {
    Frame& top = stack_.back();
    const int parent = parent_fd();
    bool removed = ::unlinkat(parent, top.name.c_str(), AT_REMOVEDIR) == 0;
    if (!removed && errno == ENOTDIR) {
      // Its name now holds a link or a file: the directory moved away.
      removed = ::unlinkat(parent, top.name.c_str(), 0) == 0;
    } else if (!removed && (errno == ENOTEMPTY || errno == EEXIST) && top.progress &&
               ++top.passes < kMaxPasses) {
      top.progress = false;
      ::rewinddir(top.stream);
      return;
    }
    ::closedir(top.stream);
    stack_.pop_back();
    if (removed) mark_progress();
  }

  const int base_;
  const dev_t device_;
  const BeforeDirectoryOpen& before_open_;
  std::vector<Frame> stack_;
  unsigned long lifted_ = 0;
};

}  // namespace

void remove_tree(const std::filesystem::path& root,
                 const BeforeDirectoryOpen& before_open) noexcept {
  try {
    // The directory holding the root is the caller's to trust; from the root
    // down, nothing is followed.
    const runner::UniqueFd base(
        ::open(root.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.get() < 0) return;
    const std::string name = root.filename().native();
    struct stat status {};
    if (::fstatat(base.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    TreeRemoval(base.get(), status.st_dev, before_open).run(name);
  } catch (...) {
    // Out of memory: removal failures are ignored.
  }
}

}  // namespace support
