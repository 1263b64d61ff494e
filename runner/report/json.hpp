// The JSON event stream: one object per line, each written as its event
// happens, in a fixed template (member order and spacing are the format).
#pragma once

#include "runner/base/output_sink.hpp"
#include "runner/report/writer.hpp"

namespace runner {

// Keeps no state between calls: every line comes from the call's arguments
// and reaches the sink in a single write. Errors from the sink propagate
// unchanged.
class JsonWriter final : public ReportWriter {
 public:
  // Of the settings, `show_output` and `report_time` apply.
  JsonWriter(OutputSink& sink, WriterSettings settings)
      : sink_(sink), show_output_(settings.show_output), report_time_(settings.report_time) {}

  void begin_listing() override;
  void list_entry(const TestEntry& entry, std::string_view kind) override;
  void end_listing(const ListingCounts& counts) override;

  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_started(const TestEntry& entry) override;
  void test_slow(const TestEntry& entry, Duration interval) override;
  void test_finished(const FinishedTest& finished, const RunTally& tally) override;
  bool end_run(const RunTally& tally) override;

 private:
  OutputSink& sink_;
  bool show_output_;
  bool report_time_;
};

}  // namespace runner
