// One run reported in several formats at once: every event goes to each
// writer in turn.
#pragma once

#include <vector>

#include "runner/report/writer.hpp"

namespace runner {

class FanOutWriter final : public ReportWriter {
 public:
  // The writers, in the order they hear each event; they must outlive this.
  explicit FanOutWriter(std::vector<ReportWriter*> writers) : writers_(std::move(writers)) {}

  void begin_listing() override {
    for (ReportWriter* writer : writers_) writer->begin_listing();
  }
  void list_entry(const TestEntry& entry, std::string_view kind) override {
    for (ReportWriter* writer : writers_) writer->list_entry(entry, kind);
  }
  void end_listing(const ListingCounts& counts) override {
    for (ReportWriter* writer : writers_) writer->end_listing(counts);
  }
  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    for (ReportWriter* writer : writers_) writer->begin_run(test_count, shuffle_seed);
  }
  void test_started(const TestEntry& entry) override {
    for (ReportWriter* writer : writers_) writer->test_started(entry);
  }
  void test_slow(const TestEntry& entry, Duration interval) override {
    for (ReportWriter* writer : writers_) writer->test_slow(entry, interval);
  }
  void test_finished(const FinishedTest& finished, const RunTally& tally) override {
    for (ReportWriter* writer : writers_) writer->test_finished(finished, tally);
  }
  bool end_run(const RunTally& tally) override {
    for (ReportWriter* writer : writers_) writer->end_run(tally);
    return tally.failed == 0;
  }

 private:
  std::vector<ReportWriter*> writers_;
};

}  // namespace runner
