// Stands in for a program built on the runner when its tests are listed.
// FAKE_LISTING chooses the listing: "names" writes one with names that need
// quoting (and the value of SECOND in one of them), "refuse" fails with an
// error, "hang" never ends. Any other command line is refused.
#include <unistd.h>

#include <cstdlib>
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
  std::cout << R"({ "type": "suite", "event": "discovery" })" << '\n';
  discovered("test", "plain", false);
  discovered("test", "with space", false);
  discovered("test", "semi;colon", false);
  discovered("test", "bracket]=]close", false);
  discovered("test", R"(quote\"back\\slash)", false);
  discovered("test", "dollar${HOME}", false);
  discovered("test", "env:" + env("SECOND"), false);
  discovered("test", "ignored_one", true);
  discovered("bench", "a_bench", false);
  std::cout << R"({ "type": "suite", "event": "completed", "tests": 8, "benchmarks": 1, )"
            << R"("total": 9, "ignored": 1 })" << '\n';
}
