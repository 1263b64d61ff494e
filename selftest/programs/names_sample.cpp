// A program whose registry is made at run time, as one that reads its cases
// from files would make it, so no compiler checks its names: some are not
// valid UTF-8 without control characters, and a run or a listing must refuse
// them before anything starts. With NAMES_SAMPLE_VALID_ONLY set it leaves
// those out, and runs.

#include <cstdlib>
#include <string_view>
#include <vector>

#include "runner/registry.hpp"
#include "runner/run_registry.hpp"

namespace {

using namespace std::string_view_literals;

struct Name {
  std::string_view text;
  bool valid;
};

constexpr Name kNames[] = {
    {"plain", true},
    {"caf\xC3\xA9", true},
    {"caf\xE9", false},
    {"nul\0inside"sv, false},
    {"tab\there", false},
    {"line\nfeed", false},
    {"party \xF0\x9F\x8E\x89", true},
    {"del\x7F", false},
};

void passes() {}

}  // namespace

int main() {
  const bool valid_only = std::getenv("NAMES_SAMPLE_VALID_ONLY") != nullptr;
  std::vector<runner::TestEntry> registry;
  for (const Name& name : kNames) {
    if (name.valid || !valid_only) registry.push_back({.name = name.text, .body = passes});
  }
  runner::run_registry(registry);
}
