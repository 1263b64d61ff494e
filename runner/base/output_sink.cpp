#include "runner/base/output_sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace runner {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FdSink::write(std::string_view bytes) {
  write_all(fd_, bytes);
}

}  // namespace runner
