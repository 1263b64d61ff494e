#include "runner/report/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "runner/base/output_sink.hpp"

namespace runner {

LogFile::LogFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
}

LogFile::~LogFile() {
  ::close(fd_);
}

void LogFile::write(std::string_view line) {
  write_all(fd_, line);
}

}  // namespace runner
