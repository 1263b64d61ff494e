#include "runner/base/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace runner {

void hold_closed_standard_descriptors() noexcept {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int access = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    const int placeholder = ::open("/dev/null", access | O_CLOEXEC);
    if (placeholder < 0) continue;  // no /dev/null: nothing to hold the number with
    // The lowest free number is `fd` when the lower ones are held already.
    if (placeholder != fd) {
      ::dup3(placeholder, fd, O_CLOEXEC);
      ::close(placeholder);
    }
  }
}

}  // namespace runner
