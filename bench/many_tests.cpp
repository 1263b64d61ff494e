// A runner program whose registry holds 10,000 trivial tests, generated at
// compile time: trivial_00000 to trivial_09999, each with an empty body.

#include <array>
#include <cstddef>
#include <string_view>

#include "runner/registry.hpp"
#include "runner/run_registry.hpp"

namespace {

constexpr std::size_t kTestCount = 10'000;
constexpr std::string_view kPrefix = "trivial_";
constexpr std::size_t kDigits = 5;
constexpr std::size_t kNameLength = kPrefix.size() + kDigits;

// Every name, one after another, without separators.
constexpr auto kNames = [] {
  std::array<char, kTestCount * kNameLength> names{};
  for (std::size_t i = 0; i < kTestCount; ++i) {
    char* name = names.data() + i * kNameLength;
    for (std::size_t k = 0; k < kPrefix.size(); ++k) name[k] = kPrefix[k];
    std::size_t number = i;
    for (std::size_t k = kNameLength; k-- > kPrefix.size(); number /= 10) {
      name[k] = static_cast<char>('0' + number % 10);
    }
  }
  return names;
}();

void trivial() {}

constexpr auto kRegistry = [] {
  std::array<runner::TestEntry, kTestCount> entries{};
  for (std::size_t i = 0; i < kTestCount; ++i) {
    entries[i].name = std::string_view(kNames.data() + i * kNameLength, kNameLength);
    entries[i].body = trivial;
  }
  return entries;
}();

}  // namespace

int main() {
  runner::run_registry(kRegistry);
}
