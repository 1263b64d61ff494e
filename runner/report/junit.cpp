#include "runner/report/junit.hpp"

#include "runner/base/utf8.hpp"
#include "runner/report/number_format.hpp"
#include "runner/report/xml_text.hpp"

namespace runner {
namespace {

// Values that are not valid UTF-8 (a message quoting a body's bytes) are
// decoded with replacement, or the document would not be well-formed.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_xml_attribute_escaped(
      out, is_valid_utf8(value) ? std::string(value) : decode_utf8_lossy(value));
  out += '"';
}

void append_system_out(std::string& out, std::string_view output) {
  out += "<system-out>";
  append_cdata_sections(out, decode_utf8_lossy(output));
  out += "</system-out>";
}

// Appends "<testcase classname=.. name=.. time=..", leaving the tag open.
void open_testcase(std::string& out, std::string_view class_name, std::string_view name,
                   std::string_view time) {
  out += "<testcase";
  append_attribute(out, "classname", class_name);
  append_attribute(out, "name", name);
  append_attribute(out, "time", time);
}

// A test the runner did not time gets a duration of zero.
void append_testcase(std::string& out, const FinishedTest& finished, bool show_output,
                     bool report_time) {
  const TestEntry& entry = finished.entry;
  const TestResult& result = finished.result;
  const Duration duration =
      report_time ? finished.exec_time.value_or(Duration::zero()) : Duration::zero();
  const std::string& output = finished.output;
  const std::string_view class_name = junit_class_name(entry.test_type);
  switch (result.kind) {
    case TestResult::Kind::Passed:
      open_testcase(out, class_name, entry.name, shortest_seconds(duration));
      if (output.empty() || !show_output) {
        out += "/>";
      } else {
        out += '>';
        append_system_out(out, output);
        out += "</testcase>";
      }
      break;
    case TestResult::Kind::Failed:
    case TestResult::Kind::FailedWithMessage:
      open_testcase(out, class_name, entry.name, shortest_seconds(duration));
      out += "><failure";
      if (result.kind == TestResult::Kind::FailedWithMessage) {
        append_attribute(out, "message", result.message);
      }
      out += " type=\"assert\"/>";
      if (!output.empty()) append_system_out(out, output);
      out += "</testcase>";
      break;
    case TestResult::Kind::TimeLimitExceeded:
      // Never with output, even when the test wrote some.
      open_testcase(out, class_name, entry.name, shortest_seconds(duration));
      out += "><failure type=\"timeout\"/></testcase>";
      break;
    case TestResult::Kind::Measured:
      open_testcase(out, std::string("benchmark::").append(class_name), entry.name,
                    format_shortest_decimal(result.bench.sum_ns));
      out += " />";
      break;
    case TestResult::Kind::Ignored:
      // A declared ignore is counted in "skipped" only; a skip while the
      // body ran gets a test case too, with its reason.
      if (!result.skipped_at_run_time) break;
      open_testcase(out, class_name, entry.name, shortest_seconds(duration));
      out += "><skipped";
      append_attribute(out, "message", result.message);
      out += "/></testcase>";
      break;
  }
}

}  // namespace

std::string_view junit_class_name(TestType type) {
  switch (type) {
    case TestType::Unit:
      return "unit";
    case TestType::Integration:
      return "integration";
    case TestType::Doctest:
      return "doctest";
    case TestType::Unknown:
      break;
  }
  return "unknown";
}

void JunitWriter::begin_run(std::size_t, std::optional<std::uint64_t>) {
  sink_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

bool JunitWriter::end_run(const RunTally& tally) {
  std::string text = "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\"";
  append_attribute(text, "failures", std::to_string(tally.failed));
  // Only what was reported: a run stopped early never started some tests.
  append_attribute(text, "tests", std::to_string(tally.finished.size()));
  append_attribute(text, "skipped", std::to_string(tally.ignored));
  text += " >";
  for (const FinishedTest& finished : tally.finished)
    append_testcase(text, finished, show_output_, report_time_);
  text += "<system-out/><system-err/></testsuite></testsuites>\n";
  sink_.write(text);
  return tally.failed == 0;
}

}  // namespace runner
