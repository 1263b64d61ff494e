// The runner's start operation.
#pragma once

#include <span>

#include "runner/registry.hpp"

namespace runner {

// Whether every test that QOR_TEST or QOR_TABLE declares in the program must
// be in the registry: a program that runs a second registry on purpose lets
// the tests of the other one be absent.
enum class DeclaredTests { MustBeInRegistry, MayBeAbsent };

// Reads the command line (of the running process) and the environment, then
// lists or runs the selected entries of `registry` and reports. Returns
// normally for a successful run, listing or help (exit status 0); ends the
// process with status 101 otherwise. Unless `declared` lets them be absent,
// tests declared but left out of `registry` stop a listing or a run before it
// begins, each named on standard error.
void run_registry(std::span<const TestEntry> registry,
                  DeclaredTests declared = DeclaredTests::MustBeInRegistry);

}  // namespace runner
