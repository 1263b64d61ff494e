#include "runner/report/log_file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "runner/base/os_error.hpp"

namespace runner {

LogFile::LogFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (!fd_) throw_os_error(errno, "open " + path);
}

void LogFile::write(std::string_view line) {
  write_all(fd_.get(), line);
}

}  // namespace runner
