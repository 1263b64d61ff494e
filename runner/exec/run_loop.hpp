// Executing a run list: serially or in parallel, reporting and counting each
// result as it arrives.
#pragma once

#include <vector>

#include "runner/base/options.hpp"
#include "runner/report/log_file.hpp"
#include "runner/report/writer.hpp"

namespace runner {

struct RunContext {
  const RunOptions& options;
  ReportWriter& writer;
  LogFile* log = nullptr;  // when a log file is kept
  RunTally& tally;
  std::size_t workers = 1;
};

// Runs `tests` in their order with at most `context.workers` at a time.
// Stops at the first failure when fail_fast is set; tests still running
// then are abandoned.
void execute_tests(const std::vector<TestEntry>& tests, RunContext& context);

// A test still running this long after its start is reported as slow once.
inline constexpr std::chrono::seconds kSlowTestWarning{60};

}  // namespace runner
