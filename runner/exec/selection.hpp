// Which registry entries a run or a listing takes.
#pragma once

#include <span>
#include <vector>

#include "runner/base/options.hpp"
#include "runner/registry.hpp"

namespace runner {

// Filters, then skip texts, then tests expecting an abort, then the ignored
// mode, then the shard; the registry's order is kept. Returns copies (the ignore flag may be
// cleared).
std::vector<TestEntry> select_entries(std::span<const TestEntry> registry,
                                      const RunOptions& options);

}  // namespace runner
