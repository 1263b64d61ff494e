/*
 * Wraps descriptor calls so that ownership is unique, interrupted calls are repeated and most
 * failures become exceptions. The `_some` functions and poll_until leave errno to the caller
 * instead, and write_all and read_all loop over the former until the job is done.
 */
#include "runner/base/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"

namespace runner {

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The source is emptied before reset closes the old descriptor, so a self-move closes nothing
  // and puts the same descriptor back.
  reset(std::exchange(other.fd_, -1));
  return *this;
}

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void UniqueFd::close(const std::string& what) {
  // The member is cleared before the result is known, so the destructor cannot close the number
  // again after a throw, when another thread may already have been given it.
  if (::close(std::exchange(fd_, -1)) != 0) throw_os_error(errno, what);
}

Pipe make_pipe(const std::string& what) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno, what);
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void set_nonblocking(int fd, const std::string& what) {
  const int flags = ::fcntl(fd, F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throw_os_error(errno, what);
}

UniqueFd open_file(const std::filesystem::path& path, int flags, mode_t mode,
                   std::string_view action) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, mode));
  if (!fd) throw_os_error(errno, std::string(action) + " " + quote_literal(path.native()));
  return fd;
}

ssize_t read_some(int fd, std::span<char> buffer) noexcept {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t write_some(int fd, std::string_view bytes) noexcept {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0 || errno != EINTR) return n;
  }
}

void write_all(int fd, std::string_view bytes, std::string_view what) {
  while (!bytes.empty()) {
    const ssize_t n = write_some(fd, bytes);
    if (n < 0) throw_os_error(errno, std::string(what));
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string read_all(int fd, const std::string& what, std::size_t limit) {
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read_some(fd, buffer);
    if (n == 0) return bytes;
    if (n < 0) throw_os_error(errno, what);
    // `bytes` never outgrows `limit`, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, 3 more exceed the 2 left and throw.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) throw_os_error(EFBIG, what);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

int poll_until(std::span<pollfd> fds,
               std::optional<std::chrono::steady_clock::time_point> deadline) noexcept {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Rounding up keeps a remainder of 0.4 ms from becoming a timeout of 0, which would spin
      // until the deadline. A deadline already past clamps to 0 and polls once without waiting.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    // A wait cut short of a far deadline by INT_MAX milliseconds goes on.
    if (ready == 0 && deadline && std::chrono::steady_clock::now() < *deadline) continue;
    return ready;
  }
}

}  // namespace runner
