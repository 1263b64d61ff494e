// How the bench starts programs: through the process library, as lean as a
// caller can make it, so that what it costs counts as part of the floor.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "process/launch.hpp"
#include "process/result.hpp"

namespace bench {

// A launch of `argv` (argv[0] is the program's path) with exactly `environment`.
process::Launch launch(std::vector<std::string> argv, std::vector<std::string> environment);

// Starts `launch` with its standard streams on /dev/null and waits for it;
// fills `usage` with what it used when given (its peak resident memory, for
// one).
process::ExitStatus run_quiet(const process::Launch& launch, rusage* usage = nullptr);

}  // namespace bench
