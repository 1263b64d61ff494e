// Choosing the report writer for a format.
#pragma once

#include <memory>

#include "runner/base/options.hpp"
#include "runner/base/output_sink.hpp"
#include "runner/report/writer.hpp"

namespace runner {

// The writer for a listing: pretty (also for JUnit), terse or JSON, never
// coloured.
std::unique_ptr<ReportWriter> make_listing_writer(ReportFormat format, OutputSink& out);

// The writer for a run, with the colour decision made here.
std::unique_ptr<ReportWriter> make_run_writer(const RunOptions& options, OutputSink& out,
                                              bool parallel);

}  // namespace runner
