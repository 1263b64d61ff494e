// The runner's start operation.
#pragma once

#include <span>

#include "runner/registry.hpp"

namespace runner {

// Reads the command line (of the running process) and the environment, then
// lists or runs the selected entries of `registry` and reports. Returns
// normally for a successful run, listing or help (exit status 0); ends the
// process with status 101 otherwise.
void run_registry(std::span<const TestEntry> registry);

}  // namespace runner
