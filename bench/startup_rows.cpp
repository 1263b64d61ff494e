// Row 4: start-up. `auto_pick_integration --list` against a C++ program that
// only starts and exits, both with their streams on /dev/null.

#include <stdexcept>

#include "bench/rows.hpp"
#include "bench/sampling.hpp"
#include "bench/spawn.hpp"
#include "tests/support/subprocess.hpp"

namespace bench {
namespace {

constexpr int kRounds = 31;

double run_once(const Command& command) {
  int status = 0;
  const double seconds = seconds_of([&] { status = run_quiet(command); });
  if (status != 0) throw std::runtime_error(command.argv.front() + " failed");
  return seconds;
}

}  // namespace

std::vector<TableRow> startup_rows(const Programs& programs) {
  const Command list{
      {programs.auto_pick_integration, "--list"}, support::current_environment(), {}};
  const Command empty{{programs.empty_main}, support::current_environment(), {}};
  const Samples samples = measure_interleaved(
      kWarmUps, kRounds, {[&] { return run_once(list); }, [&] { return run_once(empty); }});
  return {with_upper_limit(
      medians("4", "start-up: auto_pick_integration --list / empty main()", samples[0], samples[1]),
      median_ratio(samples[0], samples[1]), 2.0)};
}

}  // namespace bench
