// A program whose tests fail the value checks, one check each, and the
// expectations, several in one test (in one of them, of a value that cannot
// be printed), for the end-to-end tests of their failure texts in every
// report format.

#include <array>
#include <iostream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/checks.hpp"
#include "runner/run_registry.hpp"
#include "runner/test.hpp"

namespace {

QOR_TEST(check_eq_numbers) {
  runner::check_eq(2 + 2, 5);
  std::cout << "not reached: the check aborts the body\n";
}
QOR_TEST(check_eq_lines) {
  runner::check_eq(std::string("one\ntwo\n"), "one\nton\n", "the greeting");
}
QOR_TEST(check_eq_awkward_bytes) {
  runner::check_eq("tab\there\x01", "tab\there\xFF");
}
QOR_TEST(check_ne_ranges) {
  runner::check_ne(std::vector{1, 2}, std::vector{1, 2}, "must differ");
}
QOR_TEST(check_lt_mixed_signs) {
  runner::check_lt(0u, -1);
}
QOR_TEST(check_le_optional) {
  runner::check_le(std::optional(3), std::optional(2));
}
QOR_TEST(check_gt_strings) {
  runner::check_gt("apple", "banana", "fruit order");
}
QOR_TEST(check_ge_floating) {
  runner::check_ge(0.1 + 0.2 - 0.3, 0.1);
}
QOR_TEST(check_contains_part) {
  runner::check_contains("{\"kind\": \"startup\"}", "<qor-live-auto-pick>");
}

QOR_TEST(checks_that_hold) {
  runner::check_eq(std::string("a"), "a");
  runner::check_ne(-1, 4294967295u);
  runner::check_lt(-1, 0u);
  runner::check_le(2, 2L);
  runner::check_gt(std::string_view("b"), "a");
  runner::check_ge(2.5, 2);
  runner::check_contains("hello", "ell");
}

QOR_TEST(expect_several_then_goes_on) {
  runner::expect_eq(2 + 2, 5);
  runner::expect_contains("startup", "clear", "the source");
  std::cout << "still running after two expectations\n";
  runner::expect_lt(std::string("b"), "a");
  runner::expect_ge(1, 1);
}

// A value whose operator<< throws: the expectation shows why in its place,
// and the body goes on to the next.
struct Unprintable {
  bool operator==(const Unprintable&) const = default;
};
std::ostream& operator<<(std::ostream&, const Unprintable&) {
  throw std::runtime_error("the printer gave up");
}

QOR_TEST(expect_unprintable_then_goes_on) {
  runner::expect_ne(Unprintable{}, Unprintable{});
  std::cout << "still running after the unprintable value\n";
  runner::expect_eq(1, 2);
}

constexpr std::array registry{
    check_eq_numbers_entry,
    check_eq_lines_entry,
    check_eq_awkward_bytes_entry,
    check_ne_ranges_entry,
    check_lt_mixed_signs_entry,
    check_le_optional_entry,
    check_gt_strings_entry,
    check_ge_floating_entry,
    check_contains_part_entry,
    checks_that_hold_entry,
    expect_several_then_goes_on_entry,
    expect_unprintable_then_goes_on_entry,
};

}  // namespace

int main() {
  runner::run_registry(registry);
}
