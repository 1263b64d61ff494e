/*
 * Maps the report format to a writer, once for listings and once for runs. The caller owns the
 * writer, but the terse one keeps only a reference to `out`, so the sink must outlive it.
 */
#include "runner/report/writer_factory.hpp"

#include "runner/report/json.hpp"
#include "runner/report/junit.hpp"
#include "runner/report/pretty.hpp"
#include "runner/report/terse.hpp"
#include "runner/terminal/color.hpp"

namespace runner {

std::unique_ptr<ReportWriter> make_listing_writer(ReportFormat format, OutputSink& out) {
  switch (format) {
    case ReportFormat::Terse:
      return std::make_unique<TerseWriter>(out, nullptr, WriterSettings{});
    case ReportFormat::Json:
      return std::make_unique<JsonWriter>(out, WriterSettings{});
    case ReportFormat::Pretty:
    case ReportFormat::Junit:
      break;
  }
  return std::make_unique<PrettyWriter>(out, nullptr, WriterSettings{});
}

std::unique_ptr<ReportWriter> make_run_writer(const RunOptions& options, OutputSink& out,
                                              bool parallel) {
  // Called only in the pretty and terse cases, so a JSON or JUnit run never opens a colour device.
  const auto color = [&]() -> std::unique_ptr<ColorDevice> {
    return color_enabled(options.color, options.no_capture, options.no_color) ? open_color_device()
                                                                              : nullptr;
  };
  // Times are asked for exactly when timing options were given; otherwise default limits just fill
  // the field.
  const WriterSettings settings{.show_output = options.show_output,
                                .report_time = options.timing.has_value(),
                                .parallel = parallel,
                                .timing = options.timing.value_or(TimingOptions{})};
  switch (options.format) {
    case ReportFormat::Pretty:
      return std::make_unique<PrettyWriter>(out, color(), settings);
    case ReportFormat::Terse:
      return std::make_unique<TerseWriter>(out, color(), settings);
    case ReportFormat::Json:
      return std::make_unique<JsonWriter>(out, settings);
    case ReportFormat::Junit:
      break;
  }
  // JUnit is returned after the switch so that every path yields a writer.
  return std::make_unique<JunitWriter>(out, settings);
}

}  // namespace runner
