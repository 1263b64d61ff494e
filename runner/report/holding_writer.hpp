// A writer that passes every event of a run on until it is told to hold
// them, then keeps them and plays them at the end of the run. The console of
// a stopped run waits this way behind the report files, so that a standard
// output that blocks costs no file. A listing never passes through it.
#pragma once

#include <functional>
#include <vector>

#include "runner/report/writer.hpp"

namespace runner {

class HoldingWriter final : public ReportWriter {
 public:
  // `writer` must outlive this. `hold` is asked at every event of the run;
  // once it says yes, every later event waits for end_run.
  HoldingWriter(ReportWriter& writer, std::function<bool()> hold)
      : writer_(writer), hold_(std::move(hold)) {}

  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestEntry& entry) override;
  void test_slow(const TestEntry& entry, Duration interval) override;
  // A held result reaches the writer with the tally of the end of the run,
  // which already counts it; no writer reads the tally before end_run.
  void test_finished(const FinishedTest& finished, const RunTally& tally) override;
  bool end_run(const RunTally& tally) override;

 private:
  bool holding();

  ReportWriter& writer_;
  std::function<bool()> hold_;
  bool holding_ = false;
  std::vector<std::function<void(const RunTally&)>> held_;
};

}  // namespace runner
