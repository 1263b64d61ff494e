// A program whose registry leaves out tests and a table that it declares:
// the run must stop before any test starts. With PARTIAL_SAMPLE_MAY_BE_ABSENT set, it runs
// the same registry as a deliberate second one, which lets them be absent.
// One more test that the registry leaves out is declared in
// partial_registry_other.cpp.

#include <cstdlib>

#include "runner/registry.hpp"
#include "runner/run_registry.hpp"
#include "runner/table.hpp"
#include "runner/test.hpp"

namespace {

QOR_TEST(registered) {}
QOR_TEST(left_out_first) {}

constexpr runner::Row<int> left_out_cases_rows[] = {
    {"one", 1},
    {"two", 2},
};
QOR_TABLE(left_out_cases, left_out_cases_rows, int) {}

QOR_TEST(left_out_second) {}

constexpr runner::Row<int> registered_cases_rows[] = {{"only", 1}};
QOR_TABLE(registered_cases, registered_cases_rows, int) {}

constexpr auto registry = runner::registry(registered_entry, registered_cases_table);

}  // namespace

int main() {
  if (std::getenv("PARTIAL_SAMPLE_MAY_BE_ABSENT") != nullptr) {
    runner::run_registry(registry, runner::DeclaredTests::MayBeAbsent);
  } else {
    runner::run_registry(registry);
  }
}
