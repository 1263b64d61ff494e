// Row 2: what the runner costs per test. 10,000 trivial tests, run with the
// default worker count and with one worker, against the floor of a thread per
// test (2 MiB stack, two in flight) plus one result line; for information the
// same tests in GoogleTest and 200 of them as one process each under CTest.
// Every side is a process of its own, started and timed the same way, with
// its output on /dev/null; a side's cost per test is its time over its tests.

#include <thread>

#include "bench/rows.hpp"
#include "bench/sampling.hpp"
#include "bench/spawn.hpp"
#include "process/environment.hpp"

namespace bench {
namespace {

constexpr int kRounds = 7;
constexpr double kTestCount = 10'000;
constexpr double kCtestSample = 200;

// Seconds per test of one quiet run of `command`; a failed run is an error.
double per_test(const process::Launch& command, double tests) {
  process::ExitStatus status;
  const double seconds = seconds_of([&] { status = run_quiet(command); });
  if (!status.success()) throw std::runtime_error(command.program + " failed");
  return seconds / tests;
}

// The environment without the variables that would change the runner's
// worker count or capture.
std::vector<std::string> runner_environment() {
  std::vector<std::string> environment;
  for (std::string& entry : process::current_environment()) {
    if (!entry.starts_with("QOR_")) environment.push_back(std::move(entry));
  }
  return environment;
}

}  // namespace

std::vector<TableRow> runner_rows(const Programs& programs) {
  const std::vector<std::string> environment = runner_environment();
  const unsigned cores = std::thread::hardware_concurrency();
  const process::Launch floor = launch({programs.thread_floor, "10000", "2"}, environment);
  const process::Launch serial_floor = launch({programs.thread_floor, "10000", "1"}, environment);
  const process::Launch parallel = launch({programs.many_tests}, environment);
  const process::Launch serial = launch({programs.many_tests, "--test-threads", "1"}, environment);
  const process::Launch gtest = launch({programs.many_tests_gtest}, environment);
  const process::Launch ctest =
      launch({programs.ctest, "--test-dir", programs.ctest_sample_dir, "-j", std::to_string(cores)},
             environment);

  const Samples samples = measure_interleaved(
      kWarmUps, kRounds,
      {[&] { return per_test(floor, kTestCount); }, [&] { return per_test(parallel, kTestCount); },
       [&] { return per_test(serial, kTestCount); }, [&] { return per_test(gtest, kTestCount); },
       [&] { return per_test(ctest, kCtestSample); },
       [&] { return per_test(serial_floor, kTestCount); }});
  const auto& floor_s = samples[0];
  const auto row = [&](const std::string& what, const std::vector<double>& ours) {
    return compared("2", what, ours, floor_s);
  };
  return {
      with_upper_limit(
          row("per test, " + std::to_string(cores) + " workers (default) / thread floor",
              samples[1]),
          median_ratio(samples[1], floor_s), 1.3),
      with_upper_limit(row("per test, 1 worker / thread floor", samples[2]),
                       median_ratio(samples[2], floor_s), 1.3),
      compared("2", "per test, 1 worker / thread floor with 1 in flight", samples[2], samples[5]),
      row("per test, GoogleTest (no thread, no capture) / thread floor", samples[3]),
      row("per test, CTest -j" + std::to_string(cores) + " (process per test) / thread floor",
          samples[4]),
  };
}

}  // namespace bench
