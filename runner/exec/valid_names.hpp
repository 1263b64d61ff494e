// The names of a registry made at run time, held to what a table's rows are
// held to when they compile (runner/table.hpp, is_valid_test_name): a name
// that is not UTF-8, or holds a control character, reaches no consumer
// intact. The reports would show it altered, CTest's discovery would register
// a test that selects nothing, and a NUL would end the name early wherever it
// is passed on as a C string.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "runner/registry.hpp"

namespace runner {

// One text per entry of `registry` whose name is not valid UTF-8 without C0
// control characters or DEL, in registry order, each naming the entry by its
// position counted from 1 and showing the name quoted with escapes:
//   the name of test 3 in the registry is not valid UTF-8 without control
//   characters: "caf\x{e9}"
std::vector<std::string> invalid_name_texts(std::span<const TestEntry> registry);

}  // namespace runner
