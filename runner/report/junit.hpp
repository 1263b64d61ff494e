// The JUnit report: one XML document on one line. The declaration is written
// when the run starts; the rest waits for the end of the run, because the
// suite element carries counts known only then, and is written from the
// run's record.
#pragma once

#include <string>

#include "runner/base/output_sink.hpp"
#include "runner/report/writer.hpp"

namespace runner {

// The class name of a test case by kind: "unit", "integration", "doctest",
// and "unknown" for a test of no known kind. The test name is always the
// entry's full name.
std::string_view junit_class_name(TestType type);

class JunitWriter final : public ReportWriter {
 public:
  // Of the settings, `show_output` and `report_time` apply; without
  // `report_time` every time is zero.
  JunitWriter(OutputSink& sink, WriterSettings settings)
      : sink_(sink), show_output_(settings.show_output), report_time_(settings.report_time) {}

  // Nothing for a listing, which reports in the pretty form even when JUnit
  // is asked for, nor for the events of one test.
  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  // Writes the rest of the document with one write: a test case per result
  // of the record, in its order, but none for a test declared ignored.
  // "tests" counts the reported results (ignored ones too), not the tests the
  // run selected.
  bool end_run(const RunTally& tally) override;

 private:
  OutputSink& sink_;
  bool show_output_;
  bool report_time_;
};

}  // namespace runner
