// Files through which a test engine such as Bazel watches a run: one that
// says the program understands sharding, and one that exists only until the
// run ends as it means to.
#pragma once

#include "runner/base/options.hpp"

namespace runner {

inline constexpr const char* shard_status_file_variable = "TEST_SHARD_STATUS_FILE";
inline constexpr const char* premature_exit_file_variable = "TEST_PREMATURE_EXIT_FILE";

// Before any test runs: creates the shard status file (or updates its time)
// and the premature-exit file that `options` name. Throws std::system_error
// naming the variable and the path.
void mark_run_started(const RunOptions& options);

// The run ended as it means to, passed or failed: removes the premature-exit
// file. A removal that fails is named on standard error.
void mark_run_ended(const RunOptions& options);

}  // namespace runner
