// Tests declared but left out of the registry, end to end: the partial sample
// stops before any test starts and names each of them, unless it lets them be
// absent.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/run_program.hpp"

namespace {

using Env = std::map<std::string, std::string>;

process::Result run_partial(const std::vector<std::string>& args, const Env& extra = {}) {
  Env env = selftest::clean_environment();
  for (const auto& [name, value] : extra) env[name] = value;
  return selftest::run_program(PARTIAL_SAMPLE_EXE, args, env);
}

const Env kMayBeAbsent{{"PARTIAL_SAMPLE_MAY_BE_ABSENT", "1"}};

// The 1-based number of the first line of the project file `path` that
// contains `text`; 0 when none does.
unsigned line_of(const std::string& path, const std::string& text) {
  std::istringstream source(selftest::read_file(PROJECT_SOURCE_ROOT "/" + path));
  unsigned number = 1;
  for (std::string line; std::getline(source, line); ++number) {
    if (line.find(text) != std::string::npos) return number;
  }
  return 0;
}

// The error line for a left-out test declared by `declaration` in `path`.
std::string absence_line(const std::string& name, const std::string& path,
                         const std::string& declaration) {
  const unsigned line = line_of(path, declaration);
  EXPECT_GT(line, 0u) << declaration << " is not in " << path;
  return "error: test " + name + " (" + path + ":" + std::to_string(line) +
         ") is declared but not in the registry\n";
}

// Every left-out test, by file, then line; a table's rows one by one.
std::string absence_lines() {
  const std::string sample = "selftest/programs/partial_registry_sample.cpp";
  return absence_line("left_out_elsewhere", "selftest/programs/partial_registry_other.cpp",
                      "QOR_TEST(left_out_elsewhere)") +
         absence_line("left_out_first", sample, "QOR_TEST(left_out_first)") +
         absence_line("left_out_cases::one", sample, R"({"one", 1})") +
         absence_line("left_out_cases::two", sample, R"({"two", 2})") +
         absence_line("left_out_second", sample, "QOR_TEST(left_out_second)");
}

TEST(DeclaredTestsEndToEnd, ARunOrListingStopsNamingEveryLeftOutTest) {
  const std::vector<std::vector<std::string>> commands = {
      {}, {"registered"}, {"--list"}, {"--list", "--format", "terse"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args.empty() ? "a run of every test" : args.front());
    const process::Result r = run_partial(args);
    EXPECT_EQ(r.err, absence_lines());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status.code, 101);
  }
}

TEST(DeclaredTestsEndToEnd, HelpIsShownBeforeTheCheck) {
  const process::Result r = run_partial({"--help"});
  EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status.code, 0);
}

TEST(DeclaredTestsEndToEnd, ASecondRegistryMayLeaveTestsOut) {
  const process::Result listing = run_partial({"--list"}, kMayBeAbsent);
  EXPECT_EQ(listing.out,
            "registered: test\nregistered_cases::only: test\n\n2 tests, 0 benchmarks\n");
  EXPECT_EQ(listing.err, "");
  EXPECT_EQ(listing.status.code, 0);

  const process::Result run = run_partial({"--test-threads", "1"}, kMayBeAbsent);
  EXPECT_NE(run.out.find("\nrunning 2 tests\ntest registered ... ok\n"
                         "test registered_cases::only ... ok\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status.code, 0);
}

}  // namespace
