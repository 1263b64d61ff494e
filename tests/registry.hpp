// The registry of the program's four scenarios, defined with them in
// auto_pick_integration.cpp and visible here for the program's self-tests.
#pragma once

#include <array>

#include "runner/registry.hpp"

namespace auto_pick {

// In ascending byte order of name; each position is that of the test's name
// in auto_pick_integration.cpp.
extern const std::array<runner::TestEntry, 4> registry;

}  // namespace auto_pick
