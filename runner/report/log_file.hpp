// The optional log file (--logfile): one line per listed entry or result, as
// a writer beside the console's.
#pragma once

#include <string>
#include <string_view>

#include "runner/base/file.hpp"
#include "runner/report/writer.hpp"

namespace runner {

// Every write goes straight to the file, and its error (std::system_error)
// ends the listing or the run.
class LogFileWriter final : public ReportWriter {
 public:
  // Creates the file, emptying an existing one; throws std::system_error.
  // Of the settings, `report_time` applies: a result's line shows its time.
  LogFileWriter(const std::string& path, WriterSettings settings);

  // "test {name}".
  void list_entry(const TestEntry& entry, std::string_view kind) override;
  // The line of result_log_line (console_text.hpp).
  void test_finished(const FinishedTest& finished, const RunTally& tally) override;

 private:
  UniqueFd fd_;
  bool report_time_;
};

}  // namespace runner
