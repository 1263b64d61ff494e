// Row 6: the whole program under a flood of output. The clean-start scenario
// runs against a tool that writes 256 MiB to each stream and then answers, so
// that it passes, beside a minimal program that runs the same tool and throws
// both streams away. Peak resident memory is that of the whole program (the
// child's own): passing with 2 x 256 MiB, and failing with 2 x 128 MiB, all of
// it quoted in the failure message. For information, a program that only
// writes once to 512 MiB of fresh memory (the capture row's probe), which
// keeping 2 x 256 MiB costs at the least and the floor never pays.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/rows.hpp"
#include "bench/sampling.hpp"
#include "bench/spawn.hpp"
#include "process/environment.hpp"

namespace bench {
namespace {

constexpr int kRounds = 5;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kPassingFloodMiB = 256;
constexpr int kFailingFloodMiB = 128;
constexpr std::uint32_t kFailedStatus = 101;

// An answer the clean-start scenario accepts, on a line of its own.
constexpr const char* kAnswer =
    "\n{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\","
    "\"additionalContext\":\"<qor-live-auto-pick>\"}}\n";

std::vector<std::string> flood_environment(const Programs& programs, int mib, bool answer) {
  std::vector<std::string> environment = process::current_environment();
  environment.push_back("QOR_BIN_EXE_mav=" + programs.flood);
  environment.push_back("FLOOD_MIB=" + std::to_string(mib));
  if (answer) environment.push_back(std::string("FLOOD_ANSWER=") + kAnswer);
  return environment;
}

struct Run {
  double seconds = 0;
  double peak_rss_bytes = 0;
};

Run run_expecting(const process::Launch& command, std::uint32_t expected_code) {
  rusage usage{};
  process::ExitStatus status;
  const double seconds = seconds_of([&] { status = run_quiet(command, &usage); });
  if (status != process::ExitStatus::exited(expected_code)) {
    const std::string ending = status.code ? "exit code " + std::to_string(*status.code)
                                           : "signal " + std::to_string(status.signal);
    throw std::runtime_error(command.program + " ended with " + ending + ", not exit code " +
                             std::to_string(expected_code));
  }
  return {seconds, static_cast<double>(usage.ru_maxrss) * 1024};
}

std::vector<double> per_byte(const std::vector<Run>& runs, double bytes) {
  std::vector<double> ratios;
  for (std::size_t i = kWarmUps; i < runs.size(); ++i) {
    ratios.push_back(runs[i].peak_rss_bytes / bytes);
  }
  return ratios;
}

std::vector<double> peaks(const std::vector<Run>& runs) {
  std::vector<double> values;
  for (std::size_t i = kWarmUps; i < runs.size(); ++i) values.push_back(runs[i].peak_rss_bytes);
  return values;
}

}  // namespace

std::vector<TableRow> flood_rows(const Programs& programs) {
  const std::vector<std::string> scenario{programs.auto_pick_integration, "--exact",
                                          "emits_auto_pick_on_clean_startup"};
  const process::Launch passing =
      launch(scenario, flood_environment(programs, kPassingFloodMiB, true));
  const process::Launch failing =
      launch(scenario, flood_environment(programs, kFailingFloodMiB, false));
  const process::Launch floor = launch({programs.spawn_discard, programs.flood},
                                       flood_environment(programs, kPassingFloodMiB, true));
  const process::Launch touch = launch(
      {process::running_program_path().value().native(), "capture-probe", "touch", programs.flood},
      process::current_environment());
  std::vector<Run> passing_runs, failing_runs;
  const Samples seconds = measure_interleaved(
      kWarmUps, kRounds,
      {[&] { return passing_runs.emplace_back(run_expecting(passing, 0)).seconds; },
       [&] { return run_expecting(floor, 0).seconds; },
       [&] { return failing_runs.emplace_back(run_expecting(failing, kFailedStatus)).seconds; },
       [&] { return run_expecting(touch, 0).seconds; }});

  const double passing_bytes = 2 * kPassingFloodMiB * kMiB;
  const double failing_bytes = 2 * kFailingFloodMiB * kMiB;
  return {
      with_upper_limit(
          medians("6", "flood 2 x 256 MiB, clean start: whole program / spawn and discard",
                  seconds[0], seconds[1]),
          median_ratio(seconds[0], seconds[1]), 2.0),
      compared("6", "first write to 512 MiB of fresh memory (a program) / spawn and discard",
               seconds[3], seconds[1]),
      with_upper_limit({.row = "6",
                        .what = "flood 2 x 256 MiB, passing: peak RSS / output bytes",
                        .ours = format_mib(median(peaks(passing_runs))),
                        .reference = format_mib(passing_bytes)},
                       median(per_byte(passing_runs, passing_bytes)), 2.0),
      with_upper_limit({.row = "6",
                        .what = "flood 2 x 128 MiB, failing, all quoted: peak RSS / output bytes",
                        .ours = format_mib(median(peaks(failing_runs))),
                        .reference = format_mib(failing_bytes)},
                       median(per_byte(failing_runs, failing_bytes)), 3.0),
  };
}

}  // namespace bench
