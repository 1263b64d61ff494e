/*
 * Chains the scan, the help request and the derivation of settings, and turns whichever ends first
 * into a ParseOutcome. Faults found by the scan win over a request for help, while a request for
 * help wins over bad option values and malformed variables.
 */
#include "runner/cli/command_line.hpp"

#include <system_error>
#include <variant>

#include "runner/cli/argument_scanner.hpp"
#include "runner/cli/derive_run_options.hpp"
#include "runner/cli/help_text.hpp"
#include "runner/cli/option_table.hpp"

namespace runner {
namespace {

ParseOutcome refusal(std::string message) {
  return {ParseOutcome::Kind::Failed, {}, std::move(message)};
}

// An empty argument list leaves the program name blank in the usage line. A failed write becomes a
// refusal, so the caller does not take the help as shown.
ParseOutcome show_help(std::span<const std::string> arguments, OutputSink& out) {
  const std::string program = arguments.empty() ? std::string() : arguments.front();
  try {
    out.write(help_text(program));
  } catch (const std::system_error& error) {
    return refusal("io error when writing the help: " + std::string(error.what()));
  }
  return {ParseOutcome::Kind::HelpShown, {}, {}};
}

}  // namespace

ParseOutcome parse_run_options(std::span<const std::string> arguments, const EnvLookup& env,
                               OutputSink& out, OutputSink& err) {
  auto scanned = scan_arguments(arguments, parsed_options());
  if (auto* failure = std::get_if<std::string>(&scanned)) return refusal(std::move(*failure));
  // Refers into `scanned`, which therefore has to stay alive and unchanged until the derivation is
  // done.
  const auto& given = std::get<ScannedArguments>(scanned);
  // The help comes before any value or variable is looked at.
  if (!occurrences(given, Option::Help).empty()) return show_help(arguments, out);

  auto derived = derive_run_options(given, env);
  if (auto* failure = std::get_if<std::string>(&derived)) return refusal(std::move(*failure));
  RunOptions options = std::get<RunOptions>(std::move(derived));
  if (options.logfile) {
    try {
      err.write("warning: `--logfile` is deprecated");
    } catch (const std::system_error&) {
      // A lost warning must not stop the run.
    }
  }
  return {ParseOutcome::Kind::Run, std::move(options), {}};
}

ParseOutcome parse_run_options(std::span<const std::string> arguments, const EnvLookup& env) {
  // Descriptors 1 and 2 are standard output and standard error.
  FdSink out(1);
  FdSink err(2);
  return parse_run_options(arguments, env, out, err);
}

}  // namespace runner
