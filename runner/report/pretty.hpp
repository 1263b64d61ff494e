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
  // `color` null: no colour. `parallel`: results arrive in completion order,
  // so the test line is written whole when the test finishes. `show_output`:
  // the successes block is written too.
  PrettyWriter(OutputSink& out, std::unique_ptr<ColorDevice> color, bool parallel,
               std::optional<TimingOptions> timing, bool show_output);

  void begin_listing() override {}
  void list_entry(const TestEntry& entry, std::string_view kind) override;
  void end_listing(const ListingCounts& counts) override;

  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestEntry& entry) override;
  void test_slow(const TestEntry& entry) override;
  void test_finished(const FinishedTest& finished, const RunTally& tally) override;
  bool end_run(const RunTally& tally) override;

 private:
  void write_time_suffix(const TestEntry& entry, Duration exec_time);

  OutputSink& out_;
  std::unique_ptr<ColorDevice> color_;
  bool parallel_;
  std::optional<TimingOptions> timing_;
  bool show_output_;
};

}  // namespace runner
