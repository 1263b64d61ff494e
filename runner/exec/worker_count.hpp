// How many tests may run at the same time.
#pragma once

#include <cstddef>

#include "runner/base/options.hpp"

namespace runner {

// `test_threads` when given (by the command line or QOR_TEST_THREADS); else
// the number of processors this process may run on.
std::size_t worker_count(const RunOptions& options);

}  // namespace runner
