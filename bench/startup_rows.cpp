// Row 4: start-up. `auto_pick_integration --list` against a C++ program that
// only starts and exits, both with their streams on /dev/null.

#include <stdexcept>

#include "bench/rows.hpp"
#include "bench/sampling.hpp"
#include "bench/spawn.hpp"
#include "process/environment.hpp"

namespace bench {
namespace {

constexpr int kRounds = 31;

double run_once(const process::Launch& command) {
  process::ExitStatus status;
  const double seconds = seconds_of([&] { status = run_quiet(command); });
  if (!status.success()) throw std::runtime_error(command.program + " failed");
  return seconds;
}

}  // namespace

std::vector<TableRow> startup_rows(const Programs& programs) {
  const process::Launch list =
      launch({programs.auto_pick_integration, "--list"}, process::current_environment());
  const process::Launch empty = launch({programs.empty_main}, process::current_environment());
  const Samples samples = measure_interleaved(
      kWarmUps, kRounds, {[&] { return run_once(list); }, [&] { return run_once(empty); }});
  return {with_upper_limit(
      medians("4", "start-up: auto_pick_integration --list / empty main()", samples[0], samples[1]),
      median_ratio(samples[0], samples[1]), 2.0)};
}

}  // namespace bench
