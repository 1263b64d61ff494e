// The JSON event stream and the JUnit document, byte for byte, plus the text
// encodings below them. Every JSON line is also parsed by nlohmann-json and
// every JUnit document is checked by xmllint, so a template slip that keeps
// the bytes "plausible" still fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "process/environment.hpp"
#include "process/run.hpp"
#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/output_sink.hpp"
#include "runner/base/utf8.hpp"
#include "runner/report/json.hpp"
#include "runner/report/json_text.hpp"
#include "runner/report/junit.hpp"
#include "runner/report/number_format.hpp"
#include "runner/report/xml_text.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;
using Kind = TestResult::Kind;
using nlohmann::ordered_json;

// Leaves the fields other than name and type at their defaults. A test that needs an ignore
// message or a source position sets it on its own copy.
TestEntry integration_entry(std::string_view name) {
  TestEntry entry;
  entry.name = name;
  entry.test_type = TestType::Integration;
  return entry;
}

const TestEntry kEmits = integration_entry("emits_auto_pick_on_clean_startup");
const TestEntry kTessel = integration_entry("rejects_tessel_wrapper_agent_type");

// The record the runner hands over for one test.
FinishedTest finished(const TestEntry& entry, TestResult result,
                      std::optional<Duration> exec_time = {}, std::string output = {}) {
  return {0, entry, std::move(result), exec_time, std::move(output)};
}

// The formats use different parts of these numbers. A JSON bench line shows the median, the
// deviation and, unless it is zero, the throughput; a JUnit test case shows `sum_ns` as its time.
TestResult measured(double median_ns, double deviation_ns, double sum_ns,
                    std::uint64_t mib_per_second) {
  TestResult result{Kind::Measured};
  result.bench = {median_ns, deviation_ns, sum_ns, mib_per_second};
  return result;
}

// Output that a test might print and that both formats must carry intact:
// quotation marks, backslashes, a tab, a carriage return, control bytes, the
// CDATA terminator, a processing-instruction opener, invalid UTF-8 and a
// valid multi-byte character.
const std::string kHostileOutput = std::string("say \"hi\" C:\\tmp\tcol\r\n") + "\x01" + "\x0b" +
                                   "\x1b" + "[0m" + "\x7f" + " a]]>b <?xml x?> " + "\xff" + "\xc3" +
                                   " \xc3\xa9/\n";

class FailingSink final : public OutputSink {
 public:
  void write(std::string_view) override {
    // Every write throws, so the first byte a writer sends out takes it onto the error path. The
    // tests then look for exactly this code and category.
    throw std::system_error(EPIPE, std::generic_category(), "write to standard output");
  }
};

// ---------------------------------------------------------------- helpers --

// The lines of `text` without their line feeds; every line must end with one.
std::vector<std::string> lines_of(const std::string& text) {
  // An empty text gives no lines, and an empty line is kept: "a\n\nb\n" gives "a", "" and "b". The
  // final line feed ends the last line and does not open another.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no line feed: " << text.substr(start);
      // Without this break the loop would not end: `end` is npos here, and npos + 1 wraps round to
      // 0, which would start again at the first line.
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Parses every line of a JSON stream as one object, keeping member order.
std::vector<ordered_json> parse_stream(const std::string& text) {
  std::vector<ordered_json> objects;
  for (const std::string& line : lines_of(text)) {
    // With exceptions off, a line that does not parse becomes a discarded value, which is not an
    // object. The next check then reports the line itself. The value is stored all the same, so an
    // index into the result still matches the line's position in the stream.
    ordered_json object = ordered_json::parse(line, nullptr, /*allow_exceptions=*/false);
    EXPECT_TRUE(object.is_object()) << "not a JSON object: " << line;
    objects.push_back(std::move(object));
  }
  return objects;
}

// The order is that of the text only because the object is an ordered_json. The library's default
// json type sorts members by key and would hide a misplaced one.
std::vector<std::string> member_names(const ordered_json& object) {
  std::vector<std::string> names;
  for (const auto& member : object.items()) names.push_back(member.key());
  return names;
}

// Runs xmllint with `arguments` on `document`, given on its standard input.
process::Result run_xmllint(std::vector<std::string> arguments, const std::string& document) {
  // The first argument is the program's own name, by convention, and the closing "-" makes xmllint
  // read its standard input instead of a file.
  arguments.insert(arguments.begin(), XMLLINT_EXE);
  arguments.emplace_back("-");
  return process::run({.program = XMLLINT_EXE,
                       .argv = std::move(arguments),
                       .environment = process::current_environment(),
                       .input = document});
}

// With --noout xmllint prints nothing about a good document. Both streams must therefore be empty
// besides the zero status, so a mere warning fails the test as well.
void expect_well_formed_xml(const std::string& document) {
  const process::Result check = run_xmllint({"--noout"}, document);
  EXPECT_EQ(check.status.code, 0) << check.out << check.err << "\nin: " << document;
  EXPECT_EQ(check.out + check.err, "") << "in: " << document;
}

// This wrapper and the two after it start from an empty string and return what was appended, so
// that a table row can compare the result directly.
std::string json_escaped(std::string_view text) {
  std::string out;
  append_json_escaped(out, text);
  return out;
}

std::string cdata_sections(std::string_view text) {
  std::string out;
  append_cdata_sections(out, text);
  return out;
}

std::string attribute_escaped(std::string_view text) {
  std::string out;
  append_xml_attribute_escaped(out, text);
  return out;
}

// ------------------------------------------------------ number formatting --

TEST(NumberFormat, ShortestRoundTripDecimalWithoutExponent) {
  struct Case {
    double value;
    std::string text;
  };
  // The rows cover values that common formatting would round or write with an exponent. 0.1 + 0.2
  // needs all its 17 digits to be told from 0.3. The last row is the smallest positive double,
  // about 5e-324: its single digit stands at the 324th decimal place, after 323 zeros.
  const Case cases[] = {
      {0.0, "0"},
      {2.0, "2"},
      {0.5, "0.5"},
      {0.000123, "0.000123"},
      {0.734912, "0.734912"},
      {1.25, "1.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      // Above 2^53 the whole part is written in full: these digits are as
      // short as a rounded "1" and 23 zeros, and closer to the value.
      {1e23, "99999999999999991611392"},
      {4.9406564584124654e-324, "0." + std::string(323, '0') + "5"},
  };
  for (const Case& c : cases) {
    const std::string text = format_shortest_decimal(c.value);
    EXPECT_EQ(text, c.text) << "for " << c.value;
    // The text comparison fixes the form; this one shows that no precision was lost, since strtod
    // must give back the same double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
  }
}

TEST(NumberFormat, LargestDoubleInFullWithoutExponent) {
  const std::string text = format_shortest_decimal(1.7976931348623157e308);
  // A value of about 1.8e308 has 309 digits before the decimal point. Only the first 17 are
  // compared as text; the round trip through strtod vouches for the rest.
  EXPECT_EQ(text.size(), 309u);
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
  EXPECT_EQ(text.substr(0, 17), "17976931348623157");
  EXPECT_EQ(std::strtod(text.c_str(), nullptr), 1.7976931348623157e308);
}

TEST(NumberFormat, DurationsInSeconds) {
  struct Case {
    Duration duration;
    std::string text;
  };
  // Units from nanoseconds to minutes all come out as plain seconds: 41us is 41 / 1000000, hence
  // "0.000041", and 90min is 90 * 60, hence "5400".
  const Case cases[] = {
      {0ns, "0"},           {2s, "2"},          {500ms, "0.5"},
      {1250ms, "1.25"},     {41us, "0.000041"}, {734912us, "0.734912"},
      {1ns, "0.000000001"}, {90min, "5400"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest_seconds(c.duration), c.text) << c.text;
}

// A text and what an escaping function makes of it.
struct EscapeCase {
  std::string text;
  std::string escaped;
};

// ----------------------------------------------------------- JSON escaping --

TEST(JsonEscape, EscapesExactlyTheListedBytes) {
  // The escaper works on bytes and does not judge UTF-8: the row with \xff comes back unchanged.
  // Replacing invalid bytes shows up in the writer's own tests further down. The NUL row is built
  // with a length, because a literal "\0" would turn into an empty string.
  const EscapeCase cases[] = {
      {"plain text / slash", "plain text / slash"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x01", "\\u0001"},
      {"\x0b", "\\u000b"},
      {"\x1b", "\\u001b"},
      {"\x1f", "\\u001f"},
      {"\x7f", "\\u007f"},
      {"\xc3\xa9 \xef\xbf\xbd \xff", "\xc3\xa9 \xef\xbf\xbd \xff"},
      {"C:\\dir\\file.cpp", "C:\\\\dir\\\\file.cpp"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(json_escaped(c.text), c.escaped) << c.escaped;
}

TEST(JsonEscape, EveryAsciiByteReadsBackAsItself) {
  // Stops below 0x80 because a single higher byte is not valid UTF-8, and the parser would refuse
  // it however it was escaped.
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    const auto parsed =
        ordered_json::parse("\"" + json_escaped(text) + "\"", nullptr, /*allow_exceptions=*/false);
    // An ASSERT, since get<std::string>() throws on a value that is not a string.
    ASSERT_TRUE(parsed.is_string()) << "byte " << byte;
    EXPECT_EQ(parsed.get<std::string>(), text) << "byte " << byte;
  }
}

// --------------------------------------------------------------- XML text --

// U+FFFD, which stands in for what XML cannot carry.
const std::string kFffd = "\xef\xbf\xbd";

// The C0 controls that XML 1.0 forbids (all but tab, line feed and CR).
std::string forbidden_controls() {
  // NUL is included, and appending it as a char keeps it as part of the text. Of the 32 controls
  // three are left out, so the result has 29 characters, the number of replacements the tables
  // expect.
  std::string controls;
  for (char c = 0; c < 0x20; ++c) {
    if (c != '\t' && c != '\n' && c != '\r') controls += c;
  }
  return controls;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(XmlText, AttributeEscapes) {
  // The value stands between double quotes, so an apostrophe and ">" can stay as they are. The
  // last row holds U+FFFE, U+FFFF and then only the first two of such a sequence's three bytes:
  // the whole ones are replaced, the cut one is copied as it is.
  const EscapeCase cases[] = {
      {"a&b<c\"d", "a&amp;b&lt;c&quot;d"},
      // A parser would read literal line breaks and tabs as spaces.
      {"1\n2\r3\t4", "1&#xA;2&#xD;3&#x9;4"},
      {"> ' ]]> ? \x7f \xc3\xa9 " + kFffd, "> ' ]]> ? \x7f \xc3\xa9 " + kFffd},
      {"[" + forbidden_controls() + "]", "[" + repeated(kFffd, 29) + "]"},
      {"\xef\xbf\xbe|\xef\xbf\xbf|\xef\xbf", kFffd + "|" + kFffd + "|\xef\xbf"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(attribute_escaped(c.text), c.escaped) << c.escaped;
}

// Line breaks stand outside the sections as references, because a parser turns a literal carriage
// return into a line feed. A run of breaks has no empty section between its members, but one stays
// before a leading break and after a trailing one.
TEST(XmlText, CharacterDataSections) {
  // The terminator cannot occur inside a section, so it is divided between two. "x]]>y" ends the
  // first section after "x]]" and opens the next with ">y", and a parser joins the two again. "<?"
  // is divided between its two characters in the same way.
  const EscapeCase cases[] = {
      {"boom\n", "<![CDATA[boom]]>&#xA;<![CDATA[]]>"},
      {"\nboom", "<![CDATA[]]>&#xA;<![CDATA[boom]]>"},
      {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
      {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
      {"\n\n\n", "<![CDATA[]]>&#xA;&#xA;&#xA;<![CDATA[]]>"},
      {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      {"<?", "<![CDATA[<]]><![CDATA[?]]>"},
      {"a<?b", "<![CDATA[a<]]><![CDATA[?b]]>"},
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
      {"]]>\n", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
      {"]]><?", "<![CDATA[]]]]><![CDATA[><]]><![CDATA[?]]>"},
      // A carriage return is a reference like the line feed.
      {"a\r\nb", "<![CDATA[a]]>&#xD;&#xA;<![CDATA[b]]>"},
      {"\r", "<![CDATA[]]>&#xD;<![CDATA[]]>"},
      {"1\r2\n\r\n3", "<![CDATA[1]]>&#xD;<![CDATA[2]]>&#xA;&#xD;&#xA;<![CDATA[3]]>"},
      // A section opener in the text is kept, also right before a line break.
      {"<![CDATA[\nx", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[x]]>"},
      {"a\n<![CDATA[\n", "<![CDATA[a]]>&#xA;<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>"},
      // Tab and 0x7F are allowed; the other controls, U+FFFE and U+FFFF are not.
      {"\t\x7f", "<![CDATA[\t\x7f]]>"},
      {forbidden_controls(), "<![CDATA[" + repeated(kFffd, 29) + "]]>"},
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "<![CDATA[" + repeated(kFffd, 3) + "]]>"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(cdata_sections(c.text), c.escaped) << c.escaped;
}

// Replaces every occurrence of `from`, scanning left to right.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text. The replacement for "]]>" contains "]]>" itself,
  // so searching from `at` again would find it without end. An empty `from` would not end either;
  // no caller passes one.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The sections as a chain of whole-text rewrites: the simple definition that
// the writer must match byte for byte on text without carriage returns,
// characters XML cannot carry, or a section opener of its own.
std::string sections_by_rewrites(const std::string& text) {
  // The terminator must come first, because the next two rewrites insert "]]>" of their own, which
  // this one would then tear apart.
  std::string sections = replace_all(text, "]]>", "]]]]><![CDATA[>");
  sections = replace_all(sections, "<?", "<]]><![CDATA[?");
  sections = replace_all(sections, "\n", "]]>&#xA;<![CDATA[");
  // Removes the empty sections between neighbouring breaks. "a\n\nb" has become
  // "a]]>&#xA;<![CDATA[]]>&#xA;<![CDATA[b" here, and loses the pair in the middle.
  sections = replace_all(sections, "<![CDATA[]]>", "");
  // The outer brackets go on last, so that the removal above cannot touch the first and last
  // section. A lone "\n" keeps an empty section on both sides.
  return "<![CDATA[" + sections + "]]>";
}

// Every sequence of up to five pieces that can form the patterns the rewrites
// look for, or near misses of them.
TEST(XmlText, CharacterDataSectionsMatchTheRewritesForEveryShortText) {
  // The opener is split into "<![CDATA" and "[", so its parts also occur alone and next to other
  // pieces as near misses.
  const std::vector<std::string> pieces = {"a", "]", "]]", ">", "<", "?", "\n", "<![CDATA", "["};
  std::vector<std::string> texts = {""};
  std::size_t compared = 0;
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : texts) {
      // Each round puts every piece behind every text of the round before: 9, 81, 729, 6561 and
      // 59049 texts, 66429 in all. Some are spelled twice, as "]]" is both one piece and two.
      for (const std::string& piece : pieces) longer.push_back(text + piece);
    }
    texts = std::move(longer);
    for (const std::string& text : texts) {
      // A section opener in the text breaks the rewrites as a model. In "<![CDATA[\n" the opener
      // and the "]]>" inserted for the break look like an empty section, and the rewrite would
      // delete the text's own characters. The table above covers such texts.
      if (text.find("<![CDATA[") != std::string::npos) continue;
      // ASSERT stops at the first difference; a general mistake would otherwise print thousands of
      // failures.
      ASSERT_EQ(cdata_sections(text), sections_by_rewrites(text)) << "for " << text;
      ++compared;
    }
  }
  // Guards against a skip condition that lets too much through, which would leave the loop passing
  // with little compared.
  EXPECT_GT(compared, 60000u);
}

// ----------------------------------------------------------- both writers --

// Hands `result` to `writer`, then keeps it in the run's record, as the
// runner does.
void report(ReportWriter& writer, RunTally& tally, FinishedTest result) {
  // The writer must be called first, since the next line moves the result away. While it runs, the
  // tally therefore does not yet hold the test it is told about. The counts are left to the
  // caller, which has to set them before end_run.
  writer.test_finished(result, tally);
  tally.finished.push_back(std::move(result));
}

// Hands `writer` a run of two tests, both started before either ends: kEmits
// passes, then kTessel fails with output. Returns what end_run returned.
bool write_pass_then_fail(ReportWriter& writer, std::size_t filtered_out) {
  RunTally tally{.total = 2, .filtered_out = filtered_out};
  writer.begin_run(2, std::nullopt);
  writer.test_started(kEmits);
  writer.test_started(kTessel);
  report(writer, tally, finished(kEmits, TestResult::passed()));
  // Raised after the call, like the failure count below, so the tally a writer sees with a
  // finished test counts only the tests before it.
  tally.passed = 1;
  report(writer, tally, finished(kTessel, TestResult::failed(), std::nullopt, "boom\n"));
  tally.failed = 1;
  tally.exec_time = 734912us;
  return writer.end_run(tally);
}

// `write` reaches a FailingSink: its error must come through as it was thrown.
void expect_sink_error_propagates(const std::function<void()>& write) {
  try {
    write();
    // Reached only if `write` returned. An exception of another type passes the handler by and
    // fails the test in gtest itself.
    FAIL() << "the write error was swallowed";
  } catch (const std::system_error& error) {
    // Error codes are equal only if both value and category match, so an error wrapped or
    // translated on the way would be noticed.
    EXPECT_EQ(error.code(), std::error_code(EPIPE, std::generic_category()));
  }
}

// ------------------------------------------------------------ JSON writer --

TEST(JsonWriter, OnePassingOneFailingTestStream) {
  StringSink sink;
  JsonWriter writer(sink, {});
  EXPECT_FALSE(write_pass_then_fail(writer, 2));

  // With default settings no test line carries a time, yet the suite's closing line does. The
  // filtered-out count likewise appears there alone, and the number announced at the start is that
  // of the selected tests.
  EXPECT_EQ(sink.text,
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
            "\"emits_auto_pick_on_clean_startup\" }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
            "\"rejects_tessel_wrapper_agent_type\" }\n"
            "{ \"type\": \"test\", \"name\": \"emits_auto_pick_on_clean_startup\", \"event\": "
            "\"ok\" }\n"
            "{ \"type\": \"test\", \"name\": \"rejects_tessel_wrapper_agent_type\", \"event\": "
            "\"failed\", \"stdout\": \"boom\\n\" }\n"
            "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 1, "
            "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 2, \"exec_time\": 0.734912 }\n");
  EXPECT_EQ(parse_stream(sink.text).size(), 6u);
}

// Output of a passing test needs `show_output`, while that of a failing one is written without it,
// unless it is empty. A skip's own reason takes the place of the message declared on the entry,
// and even an empty reason is written.
TEST(JsonWriter, ResultLines) {
  TestEntry ignored_with_message = kEmits;
  ignored_with_message.ignore_message = "needs a \"live\" tool";
  struct Case {
    const char* what;
    TestEntry entry;
    TestResult result;
    std::optional<Duration> exec_time;
    std::string output;
    bool show_output;
    std::string line;
  };
  // In the raw strings \n is a backslash and an n, the escape the JSON must contain. The real line
  // feed that ends each line is added where the texts are compared.
  const Case cases[] = {
      {"passed output shown on request", kEmits, TestResult::passed(), std::nullopt, "hi\n", true,
       R"({ "type": "test", "name": "emits_auto_pick_on_clean_startup", "event": "ok", "stdout": "hi\n" })"},
      {"passed output hidden by default", kEmits, TestResult::passed(), std::nullopt, "hi\n", false,
       R"({ "type": "test", "name": "emits_auto_pick_on_clean_startup", "event": "ok" })"},
      {"half a second", kEmits, TestResult::passed(), 500ms, "", false,
       R"({ "type": "test", "name": "emits_auto_pick_on_clean_startup", "event": "ok", "exec_time": 0.5 })"},
      {"exec_time before stdout", kTessel, TestResult::failed(), 2s, "x", false,
       R"({ "type": "test", "name": "rejects_tessel_wrapper_agent_type", "event": "failed", "exec_time": 2, "stdout": "x" })"},
      {"failure without output", kTessel, TestResult::failed(), std::nullopt, "", true,
       R"({ "type": "test", "name": "rejects_tessel_wrapper_agent_type", "event": "failed" })"},
      {"time limit exceeded", kTessel, TestResult::time_limit_exceeded(), 1250ms, "slow\n", false,
       R"({ "type": "test", "name": "rejects_tessel_wrapper_agent_type", "event": "failed", "exec_time": 1.25, "stdout": "slow\n", "reason": "time limit exceeded" })"},
      {"failure message escaped", kTessel,
       TestResult::failed_with_message("test did not panic as expected at \"a\\b\":1:2\n"),
       std::nullopt, "out", false,
       R"({ "type": "test", "name": "rejects_tessel_wrapper_agent_type", "event": "failed", "stdout": "out", "message": "test did not panic as expected at \"a\\b\":1:2\n" })"},
      {"ignored with message", ignored_with_message, TestResult::ignored(), std::nullopt, "", false,
       R"({ "type": "test", "name": "emits_auto_pick_on_clean_startup", "event": "ignored", "message": "needs a \"live\" tool" })"},
      {"ignored without message", kEmits, TestResult::ignored(), std::nullopt, "", false,
       R"({ "type": "test", "name": "emits_auto_pick_on_clean_startup", "event": "ignored" })"},
      {"skipped: the reason, not the declared message", ignored_with_message,
       TestResult::skipped("no \"mav\" here"), 1s, "looked\n", false,
       R"({ "type": "test", "name": "emits_auto_pick_on_clean_startup", "event": "ignored", "exec_time": 1, "stdout": "looked\n", "message": "no \"mav\" here" })"},
      {"skipped with an empty reason", kEmits, TestResult::skipped(""), std::nullopt, "", false,
       R"({ "type": "test", "name": "emits_auto_pick_on_clean_startup", "event": "ignored", "message": "" })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StringSink sink;
    // `report_time` is on for every row, so whether "exec_time" appears depends only on whether
    // the row has a time.
    JsonWriter writer(sink, {.show_output = c.show_output, .report_time = true});
    RunTally tally;
    writer.test_finished(finished(c.entry, c.result, c.exec_time, c.output), tally);
    EXPECT_EQ(sink.text, c.line + "\n");
    EXPECT_EQ(parse_stream(sink.text).size(), 1u);
  }
}

// A measured time is shown only when the settings ask for it.
TEST(JsonWriter, ShowsATimeOnlyWithReportTime) {
  for (const bool report_time : {false, true}) {
    SCOPED_TRACE(report_time);
    StringSink sink;
    JsonWriter writer(sink, {.report_time = report_time});
    writer.test_finished(finished(kEmits, TestResult::passed(), 500ms), RunTally{});
    EXPECT_EQ(sink.text,
              std::string(R"({ "type": "test", "name": "emits_auto_pick_on_clean_startup", )"
                          R"("event": "ok")") +
                  (report_time ? R"(, "exec_time": 0.5 })" : " }") + "\n");
  }
}

TEST(JsonWriter, BenchLineForMeasuredResults) {
  StringSink sink;
  JsonWriter writer(sink, {.show_output = true, .report_time = true});
  RunTally tally;
  // Both settings are on and the record has a time and an output, but a bench line shows neither.
  // The sum, 99999, is missing from it too, and so is the throughput, because it is zero; the
  // second result's 7 is written.
  writer.test_finished(finished(kEmits, measured(1234.5, 10, 99999, 0), 3s, "ignored output"),
                       tally);
  writer.test_finished(finished(kEmits, measured(0.25, 0, 1, 7)), tally);
  EXPECT_EQ(sink.text,
            "{ \"type\": \"bench\", \"name\": \"emits_auto_pick_on_clean_startup\", "
            "\"median\": 1234.5, \"deviation\": 10 }\n"
            "{ \"type\": \"bench\", \"name\": \"emits_auto_pick_on_clean_startup\", "
            "\"median\": 0.25, \"deviation\": 0, \"mib_per_second\": 7 }\n");
  EXPECT_EQ(parse_stream(sink.text).size(), 2u);
}

TEST(JsonWriter, SuiteLines) {
  StringSink sink;
  JsonWriter writer(sink, {});
  // The calls do not follow a real run; each is there for the line it gives. The seed is written
  // only when there is one, so the second call leaves the member out.
  writer.begin_run(4, 42);
  writer.begin_run(0, std::nullopt);
  RunTally empty;
  empty.filtered_out = 4;
  empty.exec_time = 41us;
  EXPECT_TRUE(writer.end_run(empty));
  // Ignored tests do not spoil the verdict: two passed and one ignored still make the event "ok"
  // and the return value true.
  RunTally all_passed{.total = 3, .passed = 2, .ignored = 1};
  all_passed.exec_time = 2s;
  EXPECT_TRUE(writer.end_run(all_passed));
  // A slow test is written as a "timeout" event. That differs from a test that exceeded its time
  // limit, which is a "failed" event with a reason.
  writer.test_slow(kTessel, 60s);

  EXPECT_EQ(
      sink.text,
      R"({ "type": "suite", "event": "started", "test_count": 4, "shuffle_seed": 42 })"
      "\n"
      R"({ "type": "suite", "event": "started", "test_count": 0 })"
      "\n"
      R"({ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 4, "exec_time": 0.000041 })"
      "\n"
      R"({ "type": "suite", "event": "ok", "passed": 2, "failed": 0, "ignored": 1, "measured": 0, "filtered_out": 0, "exec_time": 2 })"
      "\n"
      R"({ "type": "test", "event": "timeout", "name": "rejects_tessel_wrapper_agent_type" })"
      "\n");
  EXPECT_EQ(parse_stream(sink.text).size(), 5u);
}

TEST(JsonWriter, ListingLines) {
  // This entry has no ignore message, and its line must still carry the member as an empty string.
  // The backslash in its path and the tab in the other entry's name have to be escaped.
  TestEntry clear = integration_entry("coexists_with_lumenfold_reorientation_on_clear");
  clear.source_path = "tests\\auto_pick_integration.cpp";
  clear.start_line = 277;
  clear.start_col = 4;
  clear.end_line = 277;
  clear.end_col = 50;
  TestEntry ignored = integration_entry("a\tb");
  ignored.ignore = true;
  ignored.ignore_message = "slow";
  ignored.source_path = "tests/x.cpp";
  ignored.start_line = 1;
  ignored.start_col = 2;
  ignored.end_line = 3;
  ignored.end_col = 4;

  StringSink sink;
  JsonWriter writer(sink, {});
  writer.begin_listing();
  writer.list_entry(clear, "test");
  writer.list_entry(ignored, "test");
  writer.end_listing({.tests = 4, .benchmarks = 0, .ignored = 0});
  // The total is tests plus benchmarks, 3 + 2 = 5. The ignored count is not added to it.
  writer.end_listing({.tests = 3, .benchmarks = 2, .ignored = 1});

  EXPECT_EQ(
      sink.text,
      R"({ "type": "suite", "event": "discovery" })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "coexists_with_lumenfold_reorientation_on_clear", "ignore": false, "ignore_message": "", "source_path": "tests\\auto_pick_integration.cpp", "start_line": 277, "start_col": 4, "end_line": 277, "end_col": 50 })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "a\tb", "ignore": true, "ignore_message": "slow", "source_path": "tests/x.cpp", "start_line": 1, "start_col": 2, "end_line": 3, "end_col": 4 })"
      "\n"
      R"({ "type": "suite", "event": "completed", "tests": 4, "benchmarks": 0, "total": 4, "ignored": 0 })"
      "\n"
      R"({ "type": "suite", "event": "completed", "tests": 3, "benchmarks": 2, "total": 5, "ignored": 1 })"
      "\n");
  const auto objects = parse_stream(sink.text);
  ASSERT_EQ(objects.size(), 5u);
  // After parsing, the path has its single backslash again: the doubled one in the stream is only
  // the escape.
  EXPECT_EQ(objects[1]["source_path"], "tests\\auto_pick_integration.cpp");
}

// The member order of each event, with every optional member present, read
// back by a JSON parser rather than compared as bytes.
TEST(JsonWriter, MemberOrderOfEveryEvent) {
  StringSink sink;
  JsonWriter writer(sink, {.report_time = true});
  TestEntry ignored = kEmits;
  ignored.ignore_message = "why";
  RunTally tally;
  tally.exec_time = 1s;

  // The order of these eleven calls is the order of the rows in `expected`, since each call writes
  // one line and the two are compared by index. A new call needs its row in the same place.
  writer.begin_listing();
  writer.list_entry(ignored, "test");
  writer.end_listing({});
  writer.begin_run(1, 7);
  writer.test_started(kEmits);
  writer.test_slow(kEmits, 60s);
  writer.test_finished(finished(kEmits, TestResult::failed_with_message("m"), 1s, "out"), tally);
  writer.test_finished(finished(kEmits, TestResult::time_limit_exceeded(), 1s, "out"), tally);
  writer.test_finished(finished(ignored, TestResult::ignored()), tally);
  writer.test_finished(finished(kEmits, measured(1, 1, 1, 1)), tally);
  writer.end_run(tally);

  using Names = std::vector<std::string>;
  // "name" follows "event" when a test starts or is slow, but precedes it when the test has
  // finished. A failure ends with either a message or a reason, so it takes two rows to show both.
  const std::vector<Names> expected = {
      {"type", "event"},
      {"type", "event", "name", "ignore", "ignore_message", "source_path", "start_line",
       "start_col", "end_line", "end_col"},
      {"type", "event", "tests", "benchmarks", "total", "ignored"},
      {"type", "event", "test_count", "shuffle_seed"},
      {"type", "event", "name"},
      {"type", "event", "name"},
      {"type", "name", "event", "exec_time", "stdout", "message"},
      {"type", "name", "event", "exec_time", "stdout", "reason"},
      {"type", "name", "event", "message"},
      {"type", "name", "median", "deviation", "mib_per_second"},
      {"type", "event", "passed", "failed", "ignored", "measured", "filtered_out", "exec_time"},
  };
  const auto objects = parse_stream(sink.text);
  // Must stop the test on a mismatch, because the loop uses the same index for both vectors.
  ASSERT_EQ(objects.size(), expected.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(member_names(objects[i]), expected[i]) << objects[i].dump();
  }
}

TEST(JsonWriter, HostileOutputSurvivesAsItsLossyDecoding) {
  StringSink sink;
  JsonWriter writer(sink, {});
  writer.test_finished(finished(kTessel, TestResult::failed(), std::nullopt, kHostileOutput),
                       RunTally{});

  // \xff and the \xc3 before a space are each replaced by one U+FFFD, and the space is kept; the
  // complete \xc3\xa9 passes through. The CDATA terminator and "<?" mean nothing in JSON and stay
  // unescaped.
  EXPECT_EQ(sink.text,
            "{ \"type\": \"test\", \"name\": \"rejects_tessel_wrapper_agent_type\", \"event\": "
            "\"failed\", \"stdout\": \"say \\\"hi\\\" C:\\\\tmp\\tcol\\r\\n\\u0001\\u000b\\u001b"
            "[0m\\u007f a]]>b <?xml x?> \xef\xbf\xbd\xef\xbf\xbd \xc3\xa9/\\n\" }\n");
  const auto objects = parse_stream(sink.text);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["stdout"].get<std::string>(), decode_utf8_lossy(kHostileOutput));
}

// Messages are decoded just as output is. A raw \xff would make the line invalid, as the parser
// accepts only UTF-8 in strings.
TEST(JsonWriter, AMessageThatIsNotUtf8IsDecodedWithReplacement) {
  StringSink sink;
  JsonWriter writer(sink, {});
  writer.test_finished(finished(kTessel, TestResult::failed_with_message("bad \xff byte")),
                       RunTally{});
  const auto objects = parse_stream(sink.text);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["message"].get<std::string>(), "bad \xef\xbf\xbd byte");
}

TEST(JsonWriter, SinkErrorsPropagateUnchanged) {
  FailingSink sink;
  JsonWriter writer(sink, {});
  // A start event is written at once, so the error must come out of this very call.
  expect_sink_error_propagates([&] { writer.test_started(kEmits); });
}

// ----------------------------------------------------------- JUnit writer --

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// Builds the expected document, with `test_cases` put in as it is, so it must already be escaped.
// It begins with the declaration, which begin_run writes; tests that call only end_run cut that
// part off the front.
std::string junit_document(std::size_t failed, std::size_t total, std::size_t ignored,
                           std::string_view test_cases) {
  return std::string(kDeclaration) +
         "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
         std::to_string(failed) + "\" tests=\"" + std::to_string(total) + "\" skipped=\"" +
         std::to_string(ignored) + "\" >" + std::string(test_cases) +
         "<system-out/><system-err/></testsuite></testsuites>\n";
}

TEST(JunitWriter, OnePassingOneFailingTestDocument) {
  StringSink sink;
  JunitWriter writer(sink, {});
  EXPECT_FALSE(write_pass_then_fail(writer, 0));

  // Test cases stand in the order in which the tests finished. Both show zero seconds because
  // `report_time` is off, and the failing test's output is written although `show_output` is off.
  EXPECT_EQ(sink.text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<testsuites>"
            "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"1\" "
            "tests=\"2\" skipped=\"0\" >"
            "<testcase classname=\"integration\" name=\"emits_auto_pick_on_clean_startup\" "
            "time=\"0\"/>"
            "<testcase classname=\"integration\" name=\"rejects_tessel_wrapper_agent_type\" "
            "time=\"0\"><failure type=\"assert\"/><system-out><![CDATA[boom]]>&#xA;<![CDATA[]]>"
            "</system-out></testcase>"
            "<system-out/><system-err/></testsuite></testsuites>\n");
  expect_well_formed_xml(sink.text);
}

TEST(JunitWriter, TestCasesByResult) {
  struct Case {
    const char* what;
    TestResult result;
    std::optional<Duration> exec_time;
    std::string output;
    bool show_output;
    std::string test_case;
  };
  // A failing test shows its output even when that was not asked for, whereas one over its time
  // limit or skipped does not show it even on request. A measured result takes its time from the
  // sum, 1500.5, not from the 1s of execution time, and its class name gets a prefix.
  const Case cases[] = {
      {"passed output hidden by default", TestResult::passed(), std::nullopt, "hi\n", false,
       R"(<testcase classname="integration" name="emits_auto_pick_on_clean_startup" time="0"/>)"},
      {"passed output shown on request", TestResult::passed(), std::nullopt, "hi\n", true,
       R"(<testcase classname="integration" name="emits_auto_pick_on_clean_startup" time="0">)"
       R"(<system-out><![CDATA[hi]]>&#xA;<![CDATA[]]></system-out></testcase>)"},
      {"passed without output on request", TestResult::passed(), 500ms, "", true,
       R"(<testcase classname="integration" name="emits_auto_pick_on_clean_startup" time="0.5"/>)"},
      {"failed without output", TestResult::failed(), 2s, "", false,
       R"(<testcase classname="integration" name="emits_auto_pick_on_clean_startup" time="2">)"
       R"(<failure type="assert"/></testcase>)"},
      {"failure message is an attribute",
       TestResult::failed_with_message("expected \"a\" & <b>\n found c"), 1250ms, "x]]>y", false,
       R"(<testcase classname="integration" name="emits_auto_pick_on_clean_startup" time="1.25">)"
       R"(<failure message="expected &quot;a&quot; &amp; &lt;b>&#xA; found c" type="assert"/>)"
       R"(<system-out><![CDATA[x]]]]><![CDATA[>y]]></system-out></testcase>)"},
      {"time limit never shows output", TestResult::time_limit_exceeded(), 1250ms, "slow\n", true,
       R"(<testcase classname="integration" name="emits_auto_pick_on_clean_startup" time="1.25">)"
       R"(<failure type="timeout"/></testcase>)"},
      {"measured", measured(1, 1, 1500.5, 0), 1s, "out", true,
       R"(<testcase classname="benchmark::integration" name="emits_auto_pick_on_clean_startup" time="1500.5" />)"},
      {"ignored writes nothing", TestResult::ignored(), std::nullopt, "out", true, ""},
      {"skipped with its reason, never with output",
       TestResult::skipped("needs \"mav\" <live> & net\n"), 250ms, "out", true,
       R"(<testcase classname="integration" name="emits_auto_pick_on_clean_startup" time="0.25">)"
       R"(<skipped message="needs &quot;mav&quot; &lt;live> &amp; net&#xA;"/></testcase>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StringSink sink;
    JunitWriter writer(sink, {.show_output = c.show_output, .report_time = true});
    RunTally tally{.total = 1};
    writer.begin_run(1, std::nullopt);
    report(writer, tally, finished(kEmits, c.result, c.exec_time, c.output));
    // The counts are set by hand between the last result and end_run, because the suite's
    // attributes and the return value are checked against them.
    tally.failed = c.result.is_failure() ? 1 : 0;
    tally.ignored = c.result.kind == Kind::Ignored ? 1 : 0;
    EXPECT_EQ(writer.end_run(tally), !c.result.is_failure());
    // The suite counts one test in every row, also for the ignored result, which has no test case
    // of its own.
    EXPECT_EQ(sink.text, junit_document(tally.failed, 1, tally.ignored, c.test_case));
    expect_well_formed_xml(sink.text);
  }
}

// Without report_time every test case takes zero seconds, measured or not.
TEST(JunitWriter, GivesATimeOnlyWithReportTime) {
  for (const bool report_time : {false, true}) {
    SCOPED_TRACE(report_time);
    StringSink sink;
    JunitWriter writer(sink, {.report_time = report_time});
    RunTally tally{.total = 1, .passed = 1};
    // The record is filled directly, without begin_run or test_finished, since end_run takes what
    // it writes from the tally.
    tally.finished.push_back(finished(kEmits, TestResult::passed(), 500ms));
    writer.end_run(tally);
    // Searches for one test case instead of comparing the document, which has no declaration here
    // because begin_run was not called.
    EXPECT_NE(sink.text.find(std::string(R"(name="emits_auto_pick_on_clean_startup" time=")") +
                             (report_time ? "0.5" : "0") + "\"/>"),
              std::string::npos)
        << sink.text;
  }
}

TEST(JunitWriter, EmptyRunWritesTheBareSuite) {
  StringSink sink;
  JunitWriter writer(sink, {});
  writer.begin_run(0, std::nullopt);
  EXPECT_TRUE(writer.end_run(RunTally{}));
  EXPECT_EQ(sink.text, junit_document(0, 0, 0, ""));
  expect_well_formed_xml(sink.text);
}

// A run stopped early reports fewer results than it selected: the suite
// counts only those it reported, ignored ones included.
TEST(JunitWriter, AnEarlyStopCountsOnlyTheReportedTests) {
  StringSink sink;
  JunitWriter writer(sink, {});
  writer.begin_run(4, std::nullopt);
  // Four tests were selected but only two end up in the record, so the suite must say 2. The
  // ignored one is in that count and in `skipped`, though the document has a single test case.
  RunTally tally{.total = 4};
  report(writer, tally, finished(kEmits, TestResult::ignored()));
  tally.ignored = 1;
  report(writer, tally, finished(kTessel, TestResult::failed()));
  tally.failed = 1;
  EXPECT_FALSE(writer.end_run(tally));
  EXPECT_EQ(
      sink.text,
      junit_document(
          1, 2, 1,
          R"(<testcase classname="integration" name="rejects_tessel_wrapper_agent_type" time="0">)"
          R"(<failure type="assert"/></testcase>)"));
  expect_well_formed_xml(sink.text);
}

TEST(JunitWriter, OnlyTheDeclarationPrecedesTheEndOfTheRun) {
  StringSink sink;
  JunitWriter writer(sink, {});
  writer.begin_listing();
  writer.list_entry(kEmits, "test");
  writer.end_listing({.tests = 1});
  // Listing calls leave the sink empty, not even writing the declaration; that comes with
  // begin_run.
  EXPECT_EQ(sink.text, "");
  writer.begin_run(1, 42);
  writer.test_started(kEmits);
  writer.test_slow(kEmits, 60s);
  // The tally passed here is a temporary and no end_run follows, so this failing test with its
  // output leaves no trace in the sink.
  writer.test_finished(finished(kEmits, TestResult::failed(), 1s, "out"), RunTally{});
  EXPECT_EQ(sink.text, kDeclaration);
}

// The document comes from the run's record alone: what test_finished was
// given is not kept.
TEST(JunitWriter, WritesTheRunRecordAndKeepsNothingItIsGiven) {
  StringSink kept_nothing;
  JunitWriter given(kept_nothing, {});
  given.test_finished(finished(kTessel, TestResult::failed(), std::nullopt, "first"),
                      RunTally{.total = 1});
  // The tally's record is empty and its failure count zero. The result is therefore true and the
  // suite bare, even though this writer was told of a failed test just before.
  EXPECT_TRUE(given.end_run(RunTally{.total = 1}));
  EXPECT_EQ(kept_nothing.text, junit_document(0, 0, 0, "").substr(kDeclaration.size()));

  StringSink sink;
  JunitWriter writer(sink, {});
  RunTally tally{.total = 1, .failed = 1};
  // The opposite case: this writer hears nothing through test_finished, and the test is written
  // all the same because the record holds it.
  tally.finished.push_back(
      finished(kTessel, TestResult::failed_with_message("original"), std::nullopt, "first"));
  writer.end_run(tally);
  EXPECT_EQ(
      sink.text,
      junit_document(
          1, 1, 0,
          R"(<testcase classname="integration" name="rejects_tessel_wrapper_agent_type" time="0">)"
          R"(<failure message="original" type="assert"/><system-out><![CDATA[first]]></system-out>)"
          R"(</testcase>)")
          .substr(kDeclaration.size()));
}

TEST(JunitWriter, EndOfRunEmptiesTheKeptResultsEvenWhenTheWriteFails) {
  class FailOnceSink final : public OutputSink {
   public:
    void write(std::string_view bytes) override {
      // Throws before appending anything, so `text` holds nothing from the failed attempt.
      if (!failed_) {
        failed_ = true;
        throw std::system_error(EIO, std::generic_category(), "write");
      }
      text.append(bytes);
    }
    std::string text;

   private:
    bool failed_ = false;
  } sink;
  JunitWriter writer(sink, {});
  writer.test_finished(finished(kEmits, TestResult::passed()), RunTally{});
  EXPECT_THROW(writer.end_run(RunTally{.total = 1, .passed = 1}), std::system_error);
  // The same writer is used again after the failure. It must produce a complete bare suite with no
  // leftovers from the first attempt, and without a declaration, as begin_run was not called.
  EXPECT_TRUE(writer.end_run(RunTally{}));
  EXPECT_EQ(sink.text, junit_document(0, 0, 0, "").substr(kDeclaration.size()));
}

TEST(JunitWriter, ClassNamesByKind) {
  EXPECT_EQ(junit_class_name(TestType::Integration), "integration");
  EXPECT_EQ(junit_class_name(TestType::Unit), "unit");
  EXPECT_EQ(junit_class_name(TestType::Doctest), "doctest");
  EXPECT_EQ(junit_class_name(TestType::Unknown), "unknown");

  StringSink sink;
  JunitWriter writer(sink, {});
  // A copy of kEmits with another type and a name full of markup, to show that the class name
  // reaches the document through the writer and that the name is escaped as an attribute.
  TestEntry unit = kEmits;
  unit.test_type = TestType::Unit;
  unit.name = "a&b<\"c\"";
  RunTally tally{.total = 1};
  report(writer, tally, finished(unit, TestResult::passed()));
  tally.passed = 1;
  writer.end_run(tally);
  EXPECT_NE(
      sink.text.find(R"(<testcase classname="unit" name="a&amp;b&lt;&quot;c&quot;" time="0"/>)"),
      std::string::npos)
      << sink.text;
}

// An XML parser must read back exactly the text that was captured, except
// for the characters XML cannot carry, which come back as U+FFFD. Carriage
// returns, tabs and line breaks survive both in character data and in the
// attribute value.
TEST(JunitWriter, HostileOutputSurvivesAnXmlParser) {
  // The text has a section opener right before a line break, both line break forms, a lone
  // carriage return and a literal "&amp;", which must come back as five characters and not as one.
  const std::string output = std::string("say \"hi\" C:\\tmp\tcol\r\nnext\rx") + "\x7f" +
                             " a]]>b <?xml x?> <![CDATA[\n & &amp; " + "\xff" + "\xc3" +
                             " \xc3\xa9 \x01\x0b\x1b[0m \xef\xbf\xbe\r\n\n";
  // The expected text differs from the output only in its replacements: one each for \xff and
  // \xc3, three for the controls before "[0m", and one for U+FFFE.
  const std::string parsed = std::string("say \"hi\" C:\\tmp\tcol\r\nnext\rx") + "\x7f" +
                             " a]]>b <?xml x?> <![CDATA[\n & &amp; " + kFffd + kFffd +
                             " \xc3\xa9 " + repeated(kFffd, 3) + "[0m " + kFffd + "\r\n\n";
  const std::string message = "expected \"a\" &\tb\r\nc < d \x01 \xff";
  const std::string parsed_message = "expected \"a\" &\tb\r\nc < d " + kFffd + " " + kFffd;

  StringSink sink;
  JunitWriter writer(sink, {});
  writer.begin_run(1, std::nullopt);
  RunTally tally{.total = 1};
  report(writer, tally,
         finished(kTessel, TestResult::failed_with_message(message), std::nullopt, output));
  tally.failed = 1;
  writer.end_run(tally);

  // The output has several line feeds, yet the document is a single line: breaks in the text are
  // written as references, and only the closing line feed is literal.
  EXPECT_EQ(lines_of(sink.text).size(), 1u);
  // xmllint ends what it prints with a line feed.
  const process::Result text = run_xmllint({"--xpath", "string(//testcase/system-out)"}, sink.text);
  EXPECT_EQ(text.status.code, 0) << text.err;
  // Standard error is joined on so that a parser warning fails the comparison too.
  EXPECT_EQ(text.out + text.err, parsed + "\n");
  // The message is checked apart from the output because parsers treat attributes differently:
  // they turn literal tabs and line breaks into spaces, which only references withstand.
  const process::Result attribute =
      run_xmllint({"--xpath", "string(//failure/@message)"}, sink.text);
  EXPECT_EQ(attribute.status.code, 0) << attribute.err;
  EXPECT_EQ(attribute.out + attribute.err, parsed_message + "\n");
}

TEST(JunitWriter, SinkErrorsPropagateUnchanged) {
  FailingSink sink;
  JunitWriter writer(sink, {});
  // begin_run is used because it writes the declaration right away. A start event would write
  // nothing and so never meet the failing sink.
  expect_sink_error_propagates([&] { writer.begin_run(0, std::nullopt); });
}

}  // namespace
}  // namespace runner
