// Two small tests declared with the runner. A test is a function that
// returns to pass and calls runner::fail (or runner::check) to fail.
#include <array>
#include <string>

#include "runner/abort.hpp"
#include "runner/registry.hpp"
#include "runner/run_registry.hpp"

namespace {

void adds_small_numbers() {
  runner::check(2 + 2 == 4, "2 + 2 must be 4");
}

void joins_words() {
  const std::string joined = std::string("two") + "_" + "tests";
  if (joined != "two_tests") runner::fail("joined words: " + joined);
}

// The runner lists and starts the tests in this order. An entry may also
// carry its source position (source_path, start_line, ...) for the listing.
constexpr std::array<runner::TestEntry, 2> registry{{
    {.name = "adds_small_numbers", .body = adds_small_numbers},
    {.name = "joins_words", .body = joins_words},
}};

}  // namespace

int main() {
  runner::run_registry(registry);
}
