#include "runner/exec/late_failure.hpp"

#include <unistd.h>

#include <string>

#include "runner/base/file.hpp"
#include "runner/exec/failure_text.hpp"

namespace runner {

void report_late_failure(const TestState& test) {
  note_late_failure();
  const std::string kept = take_kept_failure_text();
  std::string text = "\ntest " + std::string(test.test_name()) +
                     " failed after its result was reported, on a thread it spawned";
  text += kept.empty() ? " (its failure text is above)\n" : ":" + kept;
  try {
    write_all(STDERR_FILENO, text);
  } catch (const std::system_error&) {
    // Nowhere left to report to; the run fails all the same.
  }
}

}  // namespace runner
