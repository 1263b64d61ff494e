// The immutable attribute (chattr +i) on a file for one scope: nobody, root
// included, can remove the file meanwhile.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace selftest {

class ImmutableFlag {
 public:
  // Sets the flag; `set()` says whether the system allowed it (it needs
  // CAP_LINUX_IMMUTABLE and a file system that keeps the flag).
  explicit ImmutableFlag(std::filesystem::path path) : path_(std::move(path)) {
    set_ = change(true);
  }
  ~ImmutableFlag() {
    if (set_) change(false);
  }
  ImmutableFlag(const ImmutableFlag&) = delete;
  ImmutableFlag& operator=(const ImmutableFlag&) = delete;

  bool set() const { return set_; }

 private:
  bool change(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path path_;
  bool set_ = false;
};

}  // namespace selftest
