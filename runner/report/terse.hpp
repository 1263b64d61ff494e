// The compact console report: one character per passing or ignored test.
#pragma once

#include <memory>

#include "runner/base/output_sink.hpp"
#include "runner/report/writer.hpp"
#include "runner/terminal/color.hpp"

namespace runner {

class TerseWriter final : public ReportWriter {
 public:
  // `color` null: no colour. Of the settings, only `show_output` applies.
  TerseWriter(OutputSink& out, std::unique_ptr<ColorDevice> color, WriterSettings settings);

  void list_entry(const TestEntry& entry, std::string_view kind) override;

  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_slow(const TestEntry& entry, Duration interval) override;
  void test_finished(const FinishedTest& finished, const RunTally& tally) override;
  bool end_run(const RunTally& tally) override;

 private:
  void write_short_result(unsigned color, std::string_view mark);
  void write_progress_marker();

  // A line holds at most this many short results before its progress marker.
  static constexpr std::size_t kResultsPerLine = 87;

  OutputSink& out_;
  std::unique_ptr<ColorDevice> color_;
  bool show_output_;
  std::size_t results_written_ = 0;
  std::size_t line_fill_ = 0;
  std::size_t run_total_ = 0;
};

}  // namespace runner
