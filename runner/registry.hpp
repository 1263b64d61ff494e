// The registry record of one test, a registry made of records and tables,
// and the outcome the runner records for a test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace runner {

// The kind of a test: selects its time thresholds and its JUnit class name.
enum class TestType { Unit, Integration, Doctest, Unknown };

// What the runner expects of a body: to return, to fail, or to fail with a
// message that contains `text`.
struct ExpectedFailure {
  enum class Kind { None, AnyFailure, FailureContaining };
  Kind kind = Kind::None;
  std::string_view text{};  // only for FailureContaining

  constexpr bool is_none() const { return kind == Kind::None; }
};

// One registered test. Registries are constant data: every text is a view of
// a literal that lives as long as the process.
struct TestEntry {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message{};
  std::string_view source_path{};
  // Position of the name in `source_path`, counted from 1; `end_col` is the
  // column just past the name's last character.
  unsigned start_line = 0;
  unsigned start_col = 0;
  unsigned end_line = 0;
  unsigned end_col = 0;
  ExpectedFailure expected_failure{};
  bool compile_fail = false;
  bool no_run = false;
  TestType test_type = TestType::Unit;
  // Passes by returning, fails by throwing (runner::fail or any exception).
  void (*body)() = nullptr;
};

// Samples of a measured benchmark, in nanoseconds per iteration.
struct BenchSamples {
  double median_ns = 0;
  double deviation_ns = 0;
  double sum_ns = 0;
  std::uint64_t mib_per_second = 0;
};

// The outcome of one test.
struct TestResult {
  enum class Kind { Passed, Failed, FailedWithMessage, Ignored, Measured, TimeLimitExceeded };
  Kind kind = Kind::Passed;
  // FailedWithMessage: the message; Ignored by runner::skip: its reason.
  std::string message{};
  BenchSamples bench{};  // Measured only
  // Ignored only: by runner::skip while the body ran, not declared ignored.
  bool skipped_at_run_time = false;

  static TestResult passed() { return {Kind::Passed}; }
  static TestResult failed() { return {Kind::Failed}; }
  static TestResult failed_with_message(std::string text) {
    return {Kind::FailedWithMessage, std::move(text)};
  }
  static TestResult ignored() { return {Kind::Ignored}; }
  static TestResult skipped(std::string reason) {
    return {Kind::Ignored, std::move(reason), {}, true};
  }
  static TestResult time_limit_exceeded() { return {Kind::TimeLimitExceeded}; }

  bool is_failure() const {
    return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
           kind == Kind::TimeLimitExceeded;
  }
};

// What a registry is made of: single entries, and arrays of entries (the rows
// of a table, or another registry), each as many entries long as its size.
template <class Item>
struct RegistryItemSize;
template <>
struct RegistryItemSize<TestEntry> : std::integral_constant<std::size_t, 1> {};
template <std::size_t N>
struct RegistryItemSize<std::array<TestEntry, N>> : std::integral_constant<std::size_t, N> {};

template <class Item>
concept RegistryItem = requires {
  RegistryItemSize<Item>::value;
};

// A constant registry of `items` in the order given:
//
//   constexpr auto registry = runner::registry(a_entry, sorts_lines_table, b_entry);
template <RegistryItem... Items>
constexpr std::array<TestEntry, (RegistryItemSize<Items>::value + ... + 0)> registry(
    const Items&... items) {
  std::array<TestEntry, (RegistryItemSize<Items>::value + ... + 0)> entries{};
  std::size_t next = 0;
  [[maybe_unused]] const auto append = [&](const auto& item) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(item)>, TestEntry>) {
      entries[next++] = item;
    } else {
      for (const TestEntry& entry : item) entries[next++] = entry;
    }
  };
  (append(items), ...);
  return entries;
}

}  // namespace runner
