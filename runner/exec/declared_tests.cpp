#include "runner/exec/declared_tests.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>

#include "runner/declaration_record.hpp"

// Defined by the linker around the section of the records, where a program
// has one; a program without records links too, with both null.
static_assert(std::string_view(QOR_DECLARATION_SECTION) == "qor_declared_tests");
extern "C" {
[[gnu::weak]] extern const runner::TestEntry* const __start_qor_declared_tests[];
[[gnu::weak]] extern const runner::TestEntry* const __stop_qor_declared_tests[];
}

namespace runner {
namespace {

using Body = void (*)();

// Orders entries by name, then body; function pointers through std::less,
// which orders them all.
bool key_less(const TestEntry* a, const TestEntry* b) {
  if (a->name != b->name) return a->name < b->name;
  return std::less<Body>{}(a->body, b->body);
}

bool position_less(const TestEntry* a, const TestEntry* b) {
  return std::tie(a->source_path, a->start_line, a->start_col, a->name) <
         std::tie(b->source_path, b->start_line, b->start_col, b->name);
}

}  // namespace

std::vector<const TestEntry*> linked_declarations() {
  std::vector<const TestEntry*> entries;
  // The compilers may align a record beyond a pointer's width: the gaps
  // between records are zero.
  for (const TestEntry* const* record = __start_qor_declared_tests;
       record != __stop_qor_declared_tests; ++record) {
    if (*record != nullptr) entries.push_back(*record);
  }
  return entries;
}

std::vector<const TestEntry*> declared_but_absent(std::span<const TestEntry> registry,
                                                  std::span<const TestEntry* const> declared) {
  std::vector<const TestEntry*> sorted(declared.begin(), declared.end());
  std::sort(sorted.begin(), sorted.end(), key_less);
  std::vector<bool> found(sorted.size(), false);
  for (const TestEntry& entry : registry) {
    // Every declaration of the same name and body: a test may be recorded twice.
    auto at = std::lower_bound(sorted.begin(), sorted.end(), &entry, key_less);
    for (; at != sorted.end() && !key_less(&entry, *at); ++at) {
      found[static_cast<std::size_t>(at - sorted.begin())] = true;
    }
  }
  std::vector<const TestEntry*> absent;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (!found[i]) absent.push_back(sorted[i]);
  }
  std::sort(absent.begin(), absent.end(), position_less);
  return absent;
}

std::string absence_text(const TestEntry& entry) {
  return "test " + std::string(entry.name) + " (" + std::string(entry.source_path) + ":" +
         std::to_string(entry.start_line) + ") is declared but not in the registry";
}

}  // namespace runner
