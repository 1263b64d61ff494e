// Executing a run list: serially or in parallel, reporting and counting each
// result as it arrives.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "runner/base/options.hpp"
#include "runner/exec/result_channel.hpp"
#include "runner/report/writer.hpp"

namespace runner {

struct RunContext {
  const RunOptions& options;
  ReportWriter& writer;
  RunTally& tally;
  std::size_t workers = 1;
  // Shared: an abandoned test may outlive the run.
  std::shared_ptr<ResultChannel> channel = std::make_shared<ResultChannel>();
  // How long a test runs before a parallel run reports it as slow.
  Duration slow_test_interval = std::chrono::seconds(60);
};

// Runs `tests` in their order with at most `context.workers` at a time.
// Stops at the first failure when fail_fast is set; tests still running
// then are abandoned. A stop requested through the channel starts no more
// tests: the results already sent are reported, then every test still
// running is reported failed with what it wrote so far and a line naming
// the signal, and abandoned; the stop handlers are left to the caller.
// With more than one worker, a test still running `slow_test_interval` after
// its start is reported as slow once; a serial run waits on its one test and
// gives no such notice.
void execute_tests(const std::vector<TestEntry>& tests, RunContext& context);

// The line that ends the output of a test still running when a run stops.
std::string stopped_test_line(int signal);

}  // namespace runner
