// The default console report: one line per test, then failures and summary.
#pragma once

#include <memory>
#include <optional>

#include "runner/base/output_sink.hpp"
#include "runner/report/writer.hpp"
#include "runner/terminal/color.hpp"

namespace runner {

class PrettyWriter final : public ReportWriter {
 public:
  // `color` null: no colour. A time is shown with `settings.report_time`,
  // coloured by the limits of `settings.timing`.
  PrettyWriter(OutputSink& out, std::unique_ptr<ColorDevice> color, WriterSettings settings);

  void list_entry(const TestEntry& entry, std::string_view kind) override;
  void end_listing(const ListingCounts& counts) override;

  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestEntry& entry) override;
  void test_slow(const TestEntry& entry, Duration interval) override;
  void test_finished(const FinishedTest& finished, const RunTally& tally) override;
  bool end_run(const RunTally& tally) override;

 private:
  void write_time_suffix(const TestEntry& entry, Duration exec_time);

  OutputSink& out_;
  std::unique_ptr<ColorDevice> color_;
  WriterSettings settings_;
};

}  // namespace runner
