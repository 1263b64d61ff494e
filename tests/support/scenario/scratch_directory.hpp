// A scratch home where the scenario settings put them, for code that needs a
// directory of its own: the self-tests and the benchmarks. Removed at the end
// of its scope, failed or not.
#pragma once

#include "tests/support/home/scratch_home.hpp"

namespace support {

// Throws std::system_error, naming the path tried.
ScratchHome scratch_directory();

}  // namespace support
