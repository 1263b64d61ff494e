// A program whose registry leaves out tests that it declares: the run must
// stop before any test starts. With PARTIAL_SAMPLE_MAY_BE_ABSENT set, it runs
// the same registry as a deliberate second one, which lets them be absent.
// One more test that the registry leaves out is declared in
// partial_registry_other.cpp.

#include <array>
#include <cstdlib>

#include "runner/run_registry.hpp"
#include "runner/test.hpp"

namespace {

QOR_TEST(registered) {}
QOR_TEST(left_out_first) {}
QOR_TEST(left_out_second) {}

constexpr std::array registry{registered_entry};

}  // namespace

int main() {
  if (std::getenv("PARTIAL_SAMPLE_MAY_BE_ABSENT") != nullptr) {
    runner::run_registry(registry, runner::DeclaredTests::MayBeAbsent);
  } else {
    runner::run_registry(registry);
  }
}
