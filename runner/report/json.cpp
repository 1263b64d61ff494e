/*
 * Turns each event of a listing or a run into one line of JSON. The writer's methods choose the
 * members and their order, while a JsonLine adds the quotes, escapes and commas and passes the
 * finished line to the sink. Members that do not apply, such as a shuffle seed or a time that was
 * not asked for, are mostly left out rather than written as null. A test's kind of result decides
 * both its event word and which extra members follow.
 */
#include "runner/report/json.hpp"

#include <string>

#include "runner/base/environment.hpp"
#include "runner/base/utf8.hpp"
#include "runner/report/json_text.hpp"
#include "runner/report/junit.hpp"
#include "runner/report/number_format.hpp"

namespace runner {
namespace {

// Builds one line: "{ " member (", " member)* " }" and a line feed.
class JsonLine {
 public:
  JsonLine() : text_("{ ") {}

  // Text that is not valid UTF-8 (a message quoting a body's bytes) would
  // make the line unreadable to a JSON parser: it is decoded with
  // replacement first.
  JsonLine& text(std::string_view key, std::string_view value) {
    start_member(key);
    text_ += '"';
    append_json_escaped(text_,
                        is_valid_utf8(value) ? std::string(value) : decode_utf8_lossy(value));
    text_ += '"';
    return *this;
  }

  // A value that needs no quoting or escaping: a number, a flag.
  JsonLine& raw(std::string_view key, std::string_view value) {
    // The value goes in exactly as given, so the caller must pass text that is already valid JSON.
    start_member(key);
    text_ += value;
    return *this;
  }

  JsonLine& count(std::string_view key, std::uint64_t value) {
    // The temporary string outlives the call, and raw copies it into the line before returning.
    return raw(key, std::to_string(value));
  }

  JsonLine& flag(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }

  JsonLine& seconds(std::string_view key, Duration value) {
    return raw(key, shortest_seconds(value));
  }

  // Writes the finished line with one call.
  void write_to(OutputSink& sink) {
    // Closes the object, so this must be the last call on a line and be made once.
    text_ += " }\n";
    sink.write(text_);
  }

 private:
  void start_member(std::string_view key) {
    // The line starts as "{ ", two characters, so anything longer already holds a member and needs
    // a comma. The key is not escaped and must not need it.
    if (text_.size() > 2) text_ += ", ";
    text_ += '"';
    text_ += key;
    text_ += "\": ";
  }

  std::string text_;
};

std::string_view event_word(TestResult::Kind kind) {
  switch (kind) {
    case TestResult::Kind::Passed:
      return "ok";
    case TestResult::Kind::Ignored:
      return "ignored";
    // Takes both kinds of failure and the exceeded time limit. Measured would land here too, but
    // test_finished sends it to write_bench_line first.
    default:
      return "failed";
  }
}

void write_bench_line(OutputSink& sink, const TestEntry& entry, const BenchSamples& bench) {
  JsonLine line;
  line.text("type", "bench")
      .text("name", entry.name)
      .raw("median", format_shortest_decimal(bench.median_ns))
      .raw("deviation", format_shortest_decimal(bench.deviation_ns));
  // A throughput of zero counts as not given and adds no member.
  if (bench.mib_per_second != 0) line.count("mib_per_second", bench.mib_per_second);
  line.write_to(sink);
}

}  // namespace

void JsonWriter::begin_listing() {
  // The temporary JsonLine lives until the end of the statement, so the references its methods
  // return stay valid through the chain.
  JsonLine().text("type", "suite").text("event", "discovery").write_to(sink_);
}

void JsonWriter::list_entry(const TestEntry& entry, std::string_view kind) {
  JsonLine line;
  // The listing's kind becomes "type". An entry without an ignore message still gets the member,
  // with an empty text, so the members up to "end_col" are the same for every entry.
  line.text("type", kind)
      .text("event", "discovered")
      .text("name", entry.name)
      .flag("ignore", entry.ignore)
      .text("ignore_message", entry.ignore_message.value_or(""))
      .text("source_path", entry.source_path)
      .count("start_line", entry.start_line)
      .count("start_col", entry.start_col)
      .count("end_line", entry.end_line)
      .count("end_col", entry.end_col);
  // Asked for by runner_discover_tests only, which labels each test with its
  // kind; every other listing keeps its members.
  if (env_text("QOR_LIST_TEST_TYPE") == "1")
    line.text("test_type", junit_class_name(entry.test_type));
  line.write_to(sink_);
}

void JsonWriter::end_listing(const ListingCounts& counts) {
  // Ignored tests are not added to the total: 5 tests and 2 benchmarks, 1 of them ignored, give a
  // total of 7.
  JsonLine()
      .text("type", "suite")
      .text("event", "completed")
      .count("tests", counts.tests)
      .count("benchmarks", counts.benchmarks)
      .count("total", counts.tests + counts.benchmarks)
      .count("ignored", counts.ignored)
      .write_to(sink_);
}

void JsonWriter::begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  JsonLine line;
  line.text("type", "suite").text("event", "started").count("test_count", test_count);
  if (shuffle_seed) line.count("shuffle_seed", *shuffle_seed);
  line.write_to(sink_);
}

void JsonWriter::test_started(const TestEntry& entry) {
  JsonLine().text("type", "test").text("event", "started").text("name", entry.name).write_to(sink_);
}

void JsonWriter::test_slow(const TestEntry& entry, Duration) {
  // Here "timeout" only says that the test is running long, and the interval is not written. A
  // test that exceeded its limit is reported by test_finished, as "failed" with a reason.
  JsonLine().text("type", "test").text("event", "timeout").text("name", entry.name).write_to(sink_);
}

void JsonWriter::test_finished(const FinishedTest& finished, const RunTally&) {
  const TestEntry& entry = finished.entry;
  const TestResult& result = finished.result;
  // A benchmark gets a line of its own shape, without event, time or output.
  if (result.kind == TestResult::Kind::Measured) {
    write_bench_line(sink_, entry, result.bench);
    return;
  }

  JsonLine line;
  line.text("type", "test").text("name", entry.name).text("event", event_word(result.kind));
  // Needs both the setting and a measured time; a test that was not timed gets no member rather
  // than a zero.
  if (report_time_ && finished.exec_time) line.seconds("exec_time", *finished.exec_time);
  // A passed test's output is shown only on request.
  if (!finished.output.empty() && (result.kind != TestResult::Kind::Passed || show_output_)) {
    line.text("stdout", decode_utf8_lossy(finished.output));
  }
  // Adds why the test ended as it did. A plain failure or a pass has nothing to add, and an
  // ignored test gets a message only if there is a reason.
  switch (result.kind) {
    case TestResult::Kind::FailedWithMessage:
      line.text("message", result.message);
      break;
    case TestResult::Kind::TimeLimitExceeded:
      line.text("reason", "time limit exceeded");
      break;
    case TestResult::Kind::Ignored:
      if (const auto reason = ignore_reason(entry, result)) line.text("message", *reason);
      break;
    default:
      break;
  }
  line.write_to(sink_);
}

bool JsonWriter::end_run(const RunTally& tally) {
  // The same test decides the event word and the returned verdict, so the two cannot disagree.
  const bool ok = tally.failed == 0;
  // The runner sets exec_time before the end of every run.
  JsonLine()
      .text("type", "suite")
      .text("event", ok ? "ok" : "failed")
      .count("passed", tally.passed)
      .count("failed", tally.failed)
      .count("ignored", tally.ignored)
      .count("measured", tally.measured)
      .count("filtered_out", tally.filtered_out)
      .seconds("exec_time", tally.exec_time.value_or(Duration::zero()))
      .write_to(sink_);
  return ok;
}

}  // namespace runner
