// The reports written to files beside the console: the JUnit document and
// the JSON event stream, as the run's options name them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/base/file.hpp"
#include "runner/base/options.hpp"
#include "runner/base/output_sink.hpp"
#include "runner/report/json.hpp"
#include "runner/report/junit.hpp"

namespace runner {

// A report file that cannot be created; the text names the variable, the
// path and the system's error.
class ReportFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ReportFiles {
 public:
  // Creates the files, before any test runs: the JSON file at its path, the
  // JUnit document under a temporary name in the same directory. Throws
  // ReportFileError.
  explicit ReportFiles(const RunOptions& options);
  // Removes the temporary JUnit file unless complete() has put it in place.
  ~ReportFiles();

  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;

  // The writers of the files, for a FanOutWriter.
  std::vector<ReportWriter*> writers();

  // Once the JUnit document is written (its writer calls this): it takes
  // its name, so a reader never sees half of it. Throws std::system_error.
  void complete();

  // Removes the temporary JUnit file unless complete() is done or under way;
  // for a run that ends before it could finish. Thread-safe.
  void abandon() noexcept;

 private:
  struct Report {
    UniqueFd fd;
    std::unique_ptr<FdSink> sink;
    std::unique_ptr<ReportWriter> writer;
  };

  std::optional<Report> json_;
  std::optional<Report> junit_;
  std::string junit_path_;
  std::mutex pending_mutex_;
  std::string pending_;  // the temporary JUnit file until it is renamed
};

}  // namespace runner
