#include "tests/support/home/tree_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPermissionBits = 07777;

// Bytes of a file read at once: on the heap, since test threads may have
// small stacks (QOR_MIN_STACK).
constexpr std::size_t kBufferSize = 64 * 1024;

// One entry on both sides of the copy.
struct Entry {
  fs::path relative;
  fs::path from;
  fs::path to;
};

[[noreturn]] void fail_to_copy(int error, const Entry& entry) {
  runner::throw_os_error(error, "failed to copy " + runner::quote_literal(entry.from.native()) +
                                    " to " + runner::quote_literal(entry.to.native()));
}

std::string unreadable(int error) {
  return "cannot be read: " + runner::describe_os_error(error);
}

// The names in the directory `path`, sorted, read whole before any entry is
// copied so that one directory is open at a time however deep the tree.
std::vector<fs::path> names_in(const fs::path& path, std::error_code& error) {
  std::vector<fs::path> names;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename());
  }
  std::ranges::sort(names);
  return names;
}

class TreeCopy {
 public:
  TreeCopy(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to)) {}

  std::vector<LeftOutEntry> run() {
    const Entry root{{}, from_, to_};
    struct stat status {};
    if (::lstat(from_.c_str(), &status) != 0) fail_to_copy(errno, root);
    std::error_code error;
    const std::vector<fs::path> names = names_in(from_, error);
    if (error) fail_to_copy(error.value(), root);
    enter(root, names, status.st_mode);
    while (!pending_.empty()) {
      const fs::path relative = std::move(pending_.back());
      pending_.pop_back();
      copy_entry({relative, from_ / relative, to_ / relative});
    }
    // Deepest first: a directory without write permission takes no more
    // entries, so each gets its mode once all below it is there.
    for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) {
      if (::chmod(it->first.to.c_str(), it->second & kPermissionBits) != 0) {
        fail_to_copy(errno, it->first);
      }
    }
    return std::move(left_out_);
  }

 private:
  // The directory `entry`, made in the copy, is to be filled with `names`.
  void enter(const Entry& entry, const std::vector<fs::path>& names, mode_t mode) {
    directories_.emplace_back(entry, mode);
    // Taken from the back: the first name comes first.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      pending_.push_back(entry.relative / *it);
  }

  void leave_out(const Entry& entry, std::string reason) {
    left_out_.push_back({entry.relative, std::move(reason)});
  }

  void copy_entry(const Entry& entry) {
    struct stat status {};
    if (::lstat(entry.from.c_str(), &status) != 0) return leave_out(entry, unreadable(errno));
    switch (status.st_mode & S_IFMT) {
      case S_IFDIR:
        return copy_directory(entry, status.st_mode);
      case S_IFREG:
        return copy_file(entry, status.st_mode);
      case S_IFLNK:
        return copy_link(entry);
      case S_IFIFO:
        return make_fifo(entry, status.st_mode);
      case S_IFSOCK:
        return leave_out(entry, "a socket cannot be copied");
      case S_IFCHR:
        return leave_out(entry, "a character device cannot be copied");
      case S_IFBLK:
        return leave_out(entry, "a block device cannot be copied");
      default:
        return leave_out(entry, "an entry of unknown kind cannot be copied");
    }
  }

  void copy_directory(const Entry& entry, mode_t mode) {
    std::error_code error;
    const std::vector<fs::path> names = names_in(entry.from, error);
    if (error) return leave_out(entry, unreadable(error.value()));
    if (::mkdir(entry.to.c_str(), S_IRWXU) != 0) fail_to_copy(errno, entry);
    enter(entry, names, mode);
  }

  void copy_file(const Entry& entry, mode_t mode) {
    const runner::UniqueFd in(::open(entry.from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return leave_out(entry, unreadable(errno));
    runner::UniqueFd out(
        ::open(entry.to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!out) fail_to_copy(errno, entry);
    buffer_.resize(kBufferSize);
    for (;;) {
      const ssize_t count = runner::read_some(in.get(), buffer_);
      if (count == 0) break;
      if (count < 0) {
        const int error = errno;
        out.reset();
        ::unlink(entry.to.c_str());
        return leave_out(entry, unreadable(error));
      }
      try {
        runner::write_all(out.get(),
                          std::string_view(buffer_.data(), static_cast<std::size_t>(count)));
      } catch (const std::system_error& error) {
        fail_to_copy(error.code().value(), entry);
      }
    }
    if (::fchmod(out.get(), mode & kPermissionBits) != 0 || ::close(out.release()) != 0) {
      fail_to_copy(errno, entry);
    }
  }

  void copy_link(const Entry& entry) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.from, error);
    if (error) return leave_out(entry, unreadable(error.value()));
    if (::symlink(target.c_str(), entry.to.c_str()) != 0) fail_to_copy(errno, entry);
  }

  void make_fifo(const Entry& entry, mode_t mode) {
    if (::mkfifo(entry.to.c_str(), S_IRUSR | S_IWUSR) != 0 ||
        ::chmod(entry.to.c_str(), mode & kPermissionBits) != 0) {
      fail_to_copy(errno, entry);
    }
  }

  fs::path from_;
  fs::path to_;
  std::vector<fs::path> pending_;                      // still to copy, relative
  std::vector<std::pair<Entry, mode_t>> directories_;  // made, with the modes they get
  std::vector<LeftOutEntry> left_out_;
  std::vector<char> buffer_;
};

}  // namespace

std::vector<LeftOutEntry> copy_tree(const fs::path& from, const fs::path& to) {
  return TreeCopy(from, to).run();
}

}  // namespace support
