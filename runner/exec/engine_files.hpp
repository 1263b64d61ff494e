// Files through which a test engine such as Bazel watches a run: one that
// says the program understands sharding, and one that exists only until the
// run ends as it means to.
#pragma once

#include <optional>

#include "runner/base/options.hpp"
#include "runner/base/path_in_directory.hpp"

namespace runner {

inline constexpr const char* shard_status_file_variable = "TEST_SHARD_STATUS_FILE";
inline constexpr const char* premature_exit_file_variable = "TEST_PREMATURE_EXIT_FILE";

class RunMarks {
 public:
  // Before any test runs: creates the shard status file (or updates its
  // time) and the premature-exit file that `options` name, keeping the
  // latter's directory open so that its removal does not depend on the
  // working directory. Throws std::system_error naming the variable and the
  // path.
  explicit RunMarks(const RunOptions& options);

  // The run ended as it means to, passed or failed: removes the
  // premature-exit file. A removal that fails is named on standard error.
  void run_ended();

 private:
  std::optional<std::string> premature_exit_path_;
  std::optional<PathInDirectory> premature_exit_file_;
};

}  // namespace runner
