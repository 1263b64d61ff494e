// Two small tests declared with the runner. A test passes by returning and
// fails by calling runner::fail (or runner::check); QOR_TEST records its
// name and source position.
#include <array>
#include <string>

#include "runner/fail.hpp"
#include "runner/run_registry.hpp"
#include "runner/test.hpp"

namespace {

QOR_TEST(adds_small_numbers) {
  runner::check(2 + 2 == 4, "2 + 2 must be 4");
}

QOR_TEST(joins_words) {
  const std::string joined = std::string("two") + "_" + "tests";
  if (joined != "two_tests") runner::fail("joined words: " + joined);
}

// The runner lists and starts the tests in this order.
constexpr std::array registry{adds_small_numbers_entry, joins_words_entry};

}  // namespace

int main() {
  runner::run_registry(registry);
}
