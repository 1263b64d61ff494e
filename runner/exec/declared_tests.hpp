// The tests a program declares against the registry it runs: a declared test
// that the registry leaves out would never run, and nothing would say so.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "runner/registry.hpp"

namespace runner {

// The entries that QOR_TEST and QOR_TABLE recorded in this program
// (runner/declaration_record.hpp), in link order.
std::vector<const TestEntry*> linked_declarations();

// The entries of `declared` that no entry of `registry` matches by name and
// body, ordered by file, then line, then column.
std::vector<const TestEntry*> declared_but_absent(std::span<const TestEntry> registry,
                                                  std::span<const TestEntry* const> declared);

// "test {name} ({file}:{line}) is declared but not in the registry"
std::string absence_text(const TestEntry& entry);

}  // namespace runner
