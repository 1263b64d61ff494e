// The runner's command line: arguments and a few environment variables become
// the settings of one run, or the help text, or a one-line refusal.
#pragma once

#include <span>
#include <string>

#include "runner/base/environment.hpp"
#include "runner/base/options.hpp"
#include "runner/base/output_sink.hpp"

namespace runner {

struct ParseOutcome {
  enum class Kind { Run, HelpShown, Failed } kind;
  RunOptions options;   // filled for Run; defaults otherwise
  std::string message;  // Failed only: one line, without the "error: " lead-in
};

// Parses `arguments` (arguments[0] is the program name as invoked) together
// with the variables `env` gives. Writes the help text to standard output when
// asked, and the deprecation warning for `--logfile` to standard error.
// Malformed shuffle-seed or time-threshold variables stop the process
// (fatal_stop).
ParseOutcome parse_run_options(std::span<const std::string> arguments, const EnvLookup& env);

// The same, with the help text written to `out` and the warning to `err`.
ParseOutcome parse_run_options(std::span<const std::string> arguments, const EnvLookup& env,
                               OutputSink& out, OutputSink& err);

}  // namespace runner
