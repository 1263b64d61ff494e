// Names that are not valid UTF-8 without control characters, end to end: the
// names sample, whose registry is made at run time, stops before any test
// starts and names each such entry, for a run and a listing alike; its valid
// names, multi-byte ones among them, are listed and run as they are.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "selftest/helpers/report_masking.hpp"
#include "selftest/helpers/run_program.hpp"

namespace {

using Env = std::map<std::string, std::string>;

process::Result run_names(const std::vector<std::string>& args, const Env& extra = {}) {
  Env env = selftest::clean_environment();
  for (const auto& [name, value] : extra) env[name] = value;
  return selftest::run_program(NAMES_SAMPLE_EXE, args, env);
}

const Env kValidOnly{{"NAMES_SAMPLE_VALID_ONLY", "1"}};

std::string refusal(int position, const std::string& shown) {
  return "error: the name of test " + std::to_string(position) +
         " in the registry is not valid UTF-8 without control characters: " + shown + "\n";
}

TEST(NamesEndToEnd, ARunOrListingStopsNamingEveryInvalidName) {
  const std::string refusals = refusal(3, R"("caf\x{e9}")") + refusal(4, R"("nul\u{0}inside")") +
                               refusal(5, R"("tab\there")") + refusal(6, R"("line\nfeed")") +
                               refusal(8, R"("del\u{7f}")");
  const std::vector<std::vector<std::string>> commands = {
      {},
      {"--exact", "plain"},
      {"--list"},
      {"--list", "--format", "json", "-Z", "unstable-options"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.empty() ? "a run of every test" : args.front() + " " + args.back());
    const process::Result r = run_names(args, {{"QOR_TEST_PREVIEW", "1"}});
    EXPECT_EQ(r.err, refusals);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status.code, 101);
  }
}

TEST(NamesEndToEnd, HelpIsShownBeforeTheCheck) {
  const process::Result r = run_names({"--help"});
  EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status.code, 0);
}

TEST(NamesEndToEnd, ValidNamesAreListedAndRunAsTheyAre) {
  const process::Result listing = run_names({"--list"}, kValidOnly);
  EXPECT_EQ(
      listing.out,
      "plain: test\ncaf\xC3\xA9: test\nparty \xF0\x9F\x8E\x89: test\n\n3 tests, 0 benchmarks\n");
  EXPECT_EQ(listing.err, "");
  EXPECT_EQ(listing.status.code, 0);

  const process::Result run = run_names({"--exact", "caf\xC3\xA9"}, kValidOnly);
  EXPECT_EQ(selftest::mask_volatile(run.out),
            "\nrunning 1 test\ntest caf\xC3\xA9 ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 "
            "ignored; 0 measured; 2 filtered out; finished in {secs}s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status.code, 0);
}

}  // namespace
