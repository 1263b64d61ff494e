// Where a report file goes: whatever a report path names (a link, standard
// output, a FIFO, a directory, another run's file) is written without being
// destroyed, or refused before any test runs with nothing touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/base/file.hpp"
#include "selftest/helpers/report_file_runs.hpp"
#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/spawned_program.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using selftest::Env;
using selftest::read_file;

using selftest::kPromptEnd;
constexpr auto run_sample = selftest::run_report_sample;

// Callers compare all of standard error with this one line, newline included, so any further
// output there fails the check.
std::string error_line(const std::string& text) {
  return "error: " + text + "\n";
}

// GoogleTest builds a new fixture object for each test, so files made by one test are not seen by
// the next.
class ReportTargets : public testing::Test {
 protected:
  // Joining keeps a trailing slash: at("new.xml/") still ends in "/", which the refusal case for
  // it depends on.
  fs::path at(const std::string& name) const { return dir_.path() / name; }

  const support::ScratchHome dir_ = support::scratch_directory();
};

TEST_F(ReportTargets, AreRefusedBeforeAnyTestWithNothingTouched) {
  fs::create_directory(at("dir"));
  std::ofstream(at("existing.json")) << "kept\n";
  // The target is relative, so it resolves beside the link, inside the scratch directory.
  fs::create_symlink("existing.json", at("link.json"));
  // No reader ever opens this FIFO. Opening it for writing without blocking then fails with ENXIO,
  // the "os error 6" expected below.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // Taken after the set-up and before the first run, so a name that a refused run adds or removes
  // shows as a difference.
  const std::set<std::string> before = selftest::entries(dir_.path());

  const std::string dir = at("dir").string();
  const std::string missing = at("missing/report.xml").string();
  const std::string existing = at("existing.json").string();
  const std::string link = at("link.json").string();
  // An empty junit or json leaves that variable unset for the case. Each error is the full
  // expected text without the "error: " prefix and the newline, which error_line adds.
  const struct {
    const char* label;
    std::string junit;
    std::string json;
    std::string error;
  } cases[] = {
      {"a directory", dir, "",
       "cannot create QOR_JUNIT_FILE \"" + dir + "\": Is a directory (os error 21)"},
      {"a trailing slash", at("new.xml/").string(), "",
       "cannot create QOR_JUNIT_FILE \"" + at("new.xml/").string() +
           "\": Is a directory (os error 21)"},
      {"a missing parent", "", missing,
       "cannot create QOR_JSON_FILE \"" + missing + "\": No such file or directory (os error 2)"},
      {"a file as parent", at("existing.json/r.xml").string(), "",
       "cannot create QOR_JUNIT_FILE \"" + at("existing.json/r.xml").string() +
           "\": Not a directory (os error 20)"},
      {"a FIFO without a reader", "", at("fifo").string(),
       "cannot create QOR_JSON_FILE \"" + at("fifo").string() +
           "\": No such device or address (os error 6)"},
      {"the same path twice", existing, existing,
       "QOR_JUNIT_FILE and QOR_JSON_FILE name the same file \"" + existing + "\""},
      {"two names of one file", link, existing,
       "QOR_JUNIT_FILE and QOR_JSON_FILE name the same file \"" + link + "\""},
      {"an unknown sequence", "", at("r-%d.json").string(),
       "QOR_JSON_FILE \"" + at("r-%d.json").string() +
           "\" holds \"%d\": only %p (the process id) and %% (a %) may follow a %"},
      {"a percent sign at the end", at("r%").string(), "",
       "QOR_JUNIT_FILE \"" + at("r%").string() +
           "\" holds \"%\": only %p (the process id) and %% (a %) may follow a %"},
      // The stream that would be emptied first is left as it was.
      {"a refused document beside a stream", missing, existing,
       "cannot create QOR_JUNIT_FILE \"" + missing + "\": No such file or directory (os error 2)"},
  };
  // The cases share one directory, and nothing is reset between them: damage done by one case also
  // fails those after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Env files;
    if (!c.junit.empty()) files["QOR_JUNIT_FILE"] = c.junit;
    if (!c.json.empty()) files["QOR_JSON_FILE"] = c.json;
    // This test passes when run with usable paths, as the other tests here show, so exit code 101
    // can only come from the refusal.
    const process::Result r = run_sample({"layout_a_passes"}, files);
    EXPECT_EQ(r.status.code, 101);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, error_line(c.error));
    // This compares names only. The two checks after it catch a file emptied in place and a link
    // replaced by a regular file of the same name.
    EXPECT_EQ(selftest::entries(dir_.path()), before);
    EXPECT_EQ(read_file(at("existing.json")), "kept\n");
    EXPECT_TRUE(fs::is_symlink(at("link.json")));
  }
}

TEST_F(ReportTargets, ALinkIsFollowedAndTheModeOfAReplacedFileKept) {
  std::ofstream(at("real.xml")) << "old";
  // The mode becomes 0640 whatever the umask is, so that a file newly created with a common
  // default such as 0644 or 0600 would be noticed.
  fs::permissions(at("real.xml"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.xml", at("link.xml"));
  // Nothing named made.json exists yet: the run has to create the target through the link.
  fs::create_symlink("made.json", at("dangling.json"));

  const process::Result r = run_sample(
      {"layout_a_passes"},
      {{"QOR_JUNIT_FILE", at("link.xml").string()}, {"QOR_JSON_FILE", at("dangling.json")}});
  EXPECT_EQ(r.status.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(at("link.xml")));
  EXPECT_TRUE(fs::is_symlink(at("dangling.json")));
  // Both reports are read by their targets' own names, which proves that the bytes went through
  // the links.
  EXPECT_TRUE(selftest::whole_document(read_file(at("real.xml"))));
  EXPECT_TRUE(selftest::whole_stream(read_file(at("made.json"))));
  EXPECT_EQ(fs::status(at("real.xml")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The exact set shows that made.json was created and that no further listed name stays behind.
  EXPECT_EQ(selftest::entries(dir_.path()),
            (std::set<std::string>{"dangling.json", "link.xml", "made.json", "real.xml"}));
}

TEST_F(ReportTargets, StandardOutputIsWrittenThroughInOrderAndStaysALink) {
  // A private name for the system's /dev/stdout.
  fs::create_symlink("/dev/stdout", at("stdout"));
  const process::Result r =
      run_sample({"layout_a_passes"}, {{"QOR_JUNIT_FILE", at("stdout").string()}});
  EXPECT_EQ(r.status.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(at("stdout")));
  // The declaration when the run starts, the rest of the document when it
  // ends, before the console's summary.
  EXPECT_TRUE(r.out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\nrunning 1 test\n"))
      << r.out;
  // Both positions are checked against npos before they are compared: npos is the largest size_t,
  // so a missing summary would otherwise pass the "less than" check.
  const std::size_t document = r.out.find("</testsuites>\n");
  const std::size_t summary = r.out.find("test result: ok.");
  EXPECT_NE(document, std::string::npos) << r.out;
  EXPECT_NE(summary, std::string::npos) << r.out;
  EXPECT_LT(document, summary);
}

TEST_F(ReportTargets, AStreamIntoTheLogOfStandardOutputKeepsEveryLineWhole) {
  const fs::path log = at("log");
  // The shell receives the program as $0 and the log as $1, so neither path needs quoting inside
  // the script. With exec the runner takes the shell's place, and the status is its own. On Linux,
  // opening /dev/fd/1 on a regular file gives a second description with its own offset, so two
  // careless writers would both start at byte 0 and overwrite each other.
  const process::Result r = selftest::run_program(
      "/bin/sh", {"-c", "exec \"$0\" layout_ >\"$1\"", RUNNER_SAMPLE_EXE, log.string()},
      selftest::report_run_environment({{"QOR_JSON_FILE", "/dev/fd/1"}}));
  EXPECT_EQ(r.status.code, 101) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text = read_file(log);
  // A second run with the same filter prints the JSON stream on its console and gives the number
  // of lines to expect.
  const std::string json_alone =
      run_sample({"-Z", "unstable-options", "--format", "json", "layout_"}, {}).out;
  // Every line of the stream is there, whole, between the console's lines.
  std::size_t stream_lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    // A line counts as part of the stream by its opening brace. If console text were written into
    // it, it would lose its closing brace or go missing from the count.
    if (line.starts_with("{")) {
      ++stream_lines;
      EXPECT_TRUE(line.ends_with("}")) << line;
    }
    start = end + 1;
  }
  EXPECT_EQ(stream_lines,
            static_cast<std::size_t>(std::count(json_alone.begin(), json_alone.end(), '\n')));
  EXPECT_NE(text.find("test result: FAILED."), std::string::npos) << text;
  // The first line of the stream must come before anything the console prints.
  EXPECT_TRUE(text.starts_with("{")) << text;
}

TEST_F(ReportTargets, AFifoWithAReaderGetsTheStreamAndStaysAFifo) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // The reader is there before the run; the stream of one test fits the
  // FIFO's buffer, so it is read once the run is over.
  runner::UniqueFd reader(::open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  const process::Result r =
      run_sample({"layout_a_passes"}, {{"QOR_JSON_FILE", at("fifo").string()}});
  EXPECT_EQ(r.status.code, 0) << r.err;
  std::string received;
  char buffer[4096];
  // The run has ended and holds no write end any more, so read returns 0 once the buffer is
  // drained and the loop stops.
  for (ssize_t n; (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;)
    received.append(buffer, n);
  const std::string json_alone =
      run_sample({"-Z", "unstable-options", "--format", "json", "layout_a_passes"}, {}).out;
  // The two texts come from separate runs whose durations differ, so times are masked on both
  // sides.
  EXPECT_EQ(selftest::mask_report_times(received), selftest::mask_report_times(json_alone));
  EXPECT_TRUE(fs::is_fifo(at("fifo")));
}

TEST_F(ReportTargets, LongNamesAreTakenAsTheyAre) {
  // 255 bytes is the usual Linux limit for one file name. At 250 only five more bytes fit, so a
  // temporary name made by appending a longer suffix would fail.
  for (const std::size_t size : {std::size_t{250}, std::size_t{255}}) {
    const std::string name(size, 'r');
    // The JSON name is one byte shorter, 249 or 254, and uses another letter, so the two reports
    // never share a path.
    const process::Result r = run_sample(
        {"layout_a_passes"}, {{"QOR_JUNIT_FILE", at(name).string()},
                              {"QOR_JSON_FILE", at(std::string(size - 1, 'j')).string()}});
    EXPECT_EQ(r.status.code, 0) << r.err;
    EXPECT_TRUE(selftest::whole_document(read_file(at(name))));
  }
  EXPECT_TRUE(selftest::hidden_entries(dir_.path()).empty());
}

TEST_F(ReportTargets, AFileAnotherRunIsWritingIsRefusedAndItsRunLosesNothing) {
  const fs::path mark = at("waiting");
  const Env files = {{"QOR_JUNIT_FILE", at("r.xml").string()},
                     {"QOR_JSON_FILE", at("r.json").string()},
                     {"WAITING_MARK", mark.string()}};
  const pid_t first =
      selftest::start_program(REPORT_FILES_PROGRAM_EXE, {"--exact", "prints_then_waits"},
                              selftest::report_run_environment(files), -1, -1);
  // The mark comes from the waiting test itself. Reports are opened before any test runs, so the
  // first run already holds both files here.
  ASSERT_TRUE(selftest::wait_for_mark(mark));

  fs::create_symlink("r.xml", at("other-name.xml"));
  // The cases try the same file through the same variable, through a link with another name, and
  // through the other variable: r.json is the first run's JSON file but is asked for as JUnit.
  const struct {
    const char* variable;
    std::string path;
  } second_runs[] = {
      {"QOR_JSON_FILE", at("r.json").string()},
      {"QOR_JUNIT_FILE", at("other-name.xml").string()},
      {"QOR_JUNIT_FILE", at("r.json").string()},
  };
  for (const auto& c : second_runs) {
    SCOPED_TRACE(c.path);
    const process::Result r = run_sample({"layout_a_passes"}, {{c.variable, c.path}});
    EXPECT_EQ(r.status.code, 101);
    EXPECT_EQ(r.out, "");
    // The message quotes the path as it was given, so the link case names other-name.xml and not
    // r.xml.
    EXPECT_EQ(r.err, error_line(std::string(c.variable) + " \"" + c.path +
                                "\" is being written by another run"));
  }

  ::kill(first, SIGTERM);
  // The reports are read only after the first run has ended, because it completes them while it
  // stops.
  const auto status = selftest::wait_for_end(first, kPromptEnd);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  EXPECT_TRUE(selftest::whole_document(read_file(at("r.xml"))));
  EXPECT_TRUE(selftest::whole_stream(read_file(at("r.json"))));
  EXPECT_TRUE(selftest::hidden_entries(dir_.path()).empty());
}

TEST_F(ReportTargets, TheProcessIdSequenceKeepsConcurrentRunsApart) {
  constexpr int kRuns = 4;
  // All four runs get the same two strings, and only the expansion of %p separates their files.
  const Env files = {{"QOR_JUNIT_FILE", at("r-%p.xml").string()},
                     {"QOR_JSON_FILE", at("r-%p.json").string()}};
  std::vector<pid_t> runs;
  for (int i = 0; i < kRuns; ++i) {
    // Every run is started before the first is waited for, so that they can overlap.
    runs.push_back(selftest::start_program(RUNNER_SAMPLE_EXE, {"layout_"},
                                           selftest::report_run_environment(files), -1, -1));
  }
  for (const pid_t pid : runs) {
    const auto status = selftest::wait_for_end(pid, kPromptEnd);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 101);
    // The id in the name must be the one the parent got on starting the run: process 1234 writes
    // r-1234.xml and r-1234.json.
    const std::string id = std::to_string(pid);
    EXPECT_TRUE(selftest::whole_document(read_file(at("r-" + id + ".xml")))) << id;
    EXPECT_TRUE(selftest::whole_stream(read_file(at("r-" + id + ".json")))) << id;
  }
  // Four runs with two reports each make exactly 8 entries. The check stands before the next run,
  // which adds a ninth.
  EXPECT_EQ(selftest::entries(dir_.path()).size(), 2u * kRuns);

  // "%%" stands for one percent sign, so 100%%.json is written as 100%.json.
  const process::Result percent =
      run_sample({"layout_a_passes"}, {{"QOR_JSON_FILE", at("100%%.json").string()}});
  EXPECT_EQ(percent.status.code, 0) << percent.err;
  EXPECT_TRUE(selftest::whole_stream(read_file(at("100%.json"))));
}

}  // namespace
