// The reports written to files beside the console: the JUnit document and
// the JSON event stream, as the run's options name them.
//
// Every path is worked out and checked before any file is opened or emptied
// (report_target.hpp), each file a run owns is locked against other runs
// (report_lock.hpp), and every later call is made relative to a directory
// opened at start, so a test that changes the working directory changes
// nothing. A write error of a file never reaches the console's writer: the
// file stops being written and the error waits for the end of the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runner/base/options.hpp"
#include "runner/report/report_target.hpp"
#include "runner/report/writer.hpp"

namespace runner {

class ReportFiles {
 public:
  // Checks every path, then claims and creates the files, before any test
  // runs: the JSON file at its path, the JUnit document of a file the run
  // owns under a hidden temporary name beside it. Throws ReportFileError,
  // having emptied nothing when a path is refused.
  explicit ReportFiles(const RunOptions& options);
  // Removes a temporary JUnit file that never took its name, and the locks.
  ~ReportFiles();

  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;

  // The writers of the files, for a FanOutWriter. They never throw: a file
  // whose write fails is written no more.
  std::vector<ReportWriter*> writers();

  // One text per file that could not be written completely: "could not
  // write {variable} "{path}": {error}".
  std::vector<std::string> write_errors() const;

 private:
  class FileReport;
  std::vector<std::unique_ptr<FileReport>> reports_;
};

}  // namespace runner
