/*
 * Writes plain, uncoloured lines through one descriptor, opened by the constructor and held as
 * long as the writer; each line is built whole before it is written.
 */
#include "runner/report/log_file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "runner/base/os_error.hpp"
#include "runner/report/console_text.hpp"

namespace runner {

LogFileWriter::LogFileWriter(const std::string& path, WriterSettings settings)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
      report_time_(settings.report_time) {
  if (!fd_) throw_os_error(errno, "open " + path);
}

void LogFileWriter::list_entry(const TestEntry& entry, std::string_view) {
  write_all(fd_.get(), "test " + std::string(entry.name) + "\n");
}

void LogFileWriter::test_finished(const FinishedTest& finished, const RunTally&) {
  // An empty time means either that times are off or that none was measured.
  const auto shown_time = report_time_ ? finished.exec_time : std::nullopt;
  write_all(fd_.get(), result_log_line(finished.entry, finished.result, shown_time));
}

}  // namespace runner
