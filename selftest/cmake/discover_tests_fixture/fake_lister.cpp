// Stands in for a program built on the runner when its tests are listed.
// FAKE_LISTING chooses the listing: "names" writes one with names that need
// quoting or hold multi-byte characters (and the value of SECOND in one of
// them), "refuse" fails with an error, "hang" never ends, "kinds" writes
// tests of each kind at positions of their own (their kinds only when asked
// for with QOR_LIST_TEST_TYPE, one more test when built with FAKE_EXTRA_TEST)
// and appends a line to the file FAKE_LISTING_LOG names. Any other command
// line is refused.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

void discovered(std::string_view type, std::string_view json_name, bool ignore) {
  std::cout << R"({ "type": ")" << type << R"(", "event": "discovered", "name": ")" << json_name
            << R"(", "ignore": )" << (ignore ? "true" : "false")
            << R"(, "ignore_message": "", "source_path": "fake_lister.cpp", "start_line": 1, )"
            << R"("start_col": 1, "end_line": 1, "end_col": 2 })" << '\n';
}

void discovered_at(std::string_view name, std::string_view test_type, int line) {
  std::cout << R"({ "type": "test", "event": "discovered", "name": ")" << name
            << R"(", "ignore": false, "ignore_message": "", "source_path": "src/kinds.cpp", )"
            << R"("start_line": )" << line << R"(, "start_col": 10, "end_line": )" << line
            << R"(, "end_col": 12)";
  if (env("QOR_LIST_TEST_TYPE") == "1") std::cout << R"(, "test_type": ")" << test_type << '"';
  std::cout << " }\n";
}

void list_kinds() {
  if (const std::string log = env("FAKE_LISTING_LOG"); !log.empty()) {
    std::ofstream(log, std::ios::app) << "listed\n";
  }
#ifdef FAKE_EXTRA_TEST
  constexpr int tests = 4;
#else
  constexpr int tests = 3;
#endif
  std::cout << R"({ "type": "suite", "event": "discovery" })" << '\n';
  discovered_at("a_unit", "unit", 7);
  discovered_at("an_integration", "integration", 12);
  discovered_at("a_doctest", "doctest", 30);
#ifdef FAKE_EXTRA_TEST
  discovered_at("added_later", "unit", 41);
#endif
  std::cout << R"({ "type": "suite", "event": "completed", "tests": )" << tests
            << R"(, "benchmarks": 0, "total": )" << tests << R"(, "ignored": 0 })" << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += std::string(i > 1 ? " " : "") + argv[i];
  if (arguments != "--list --format json -Z unstable-options" || env("QOR_TEST_PREVIEW").empty()) {
    std::cerr << "error: not a listing with the preview switch\n";
    return 101;
  }
  const std::string mode = env("FAKE_LISTING");
  if (mode == "refuse") {
    std::cerr << "error: the fixture refuses to list\n";
    return 101;
  }
  if (mode == "hang") {
    for (;;) ::pause();
  }
  if (mode == "kinds") {
    list_kinds();
    return 0;
  }
  std::cout << R"({ "type": "suite", "event": "discovery" })" << '\n';
  discovered("test", "plain", false);
  discovered("test", "with space", false);
  discovered("test", "semi;colon", false);
  discovered("test", "bracket]=]close", false);
  discovered("test", R"(quote\"back\\slash)", false);
  discovered("test", "dollar${HOME}", false);
  discovered("test", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x89", false);
  discovered("test", "env:" + env("SECOND"), false);
  discovered("test", "ignored_one", true);
  discovered("bench", "a_bench", false);
  std::cout << R"({ "type": "suite", "event": "completed", "tests": 9, "benchmarks": 1, )"
            << R"("total": 10, "ignored": 1 })" << '\n';
}
