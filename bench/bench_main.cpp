// Runs every row of the benchmark table and prints it: each figure is a
// median of runs made side by side with a floor measured in the same run.
//
// Usage: run_benchmarks [ROW...]   rows 1 to 6, all when none is named
//        run_benchmarks capture-probe MODE FLOOD   (the capture row's child)

#include <signal.h>
#include <sys/utsname.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rows.hpp"
#include "bench/table.hpp"

namespace {

using bench::TableRow;

const bench::Programs kPrograms{
    .auto_pick_integration = BENCH_AUTO_PICK_INTEGRATION,
    .mav = BENCH_MAV,
    .many_tests = BENCH_MANY_TESTS,
    .many_tests_gtest = BENCH_MANY_TESTS_GTEST,
    .thread_floor = BENCH_THREAD_FLOOR,
    .flood = BENCH_FLOOD,
    .spawn_discard = BENCH_SPAWN_DISCARD,
    .empty_main = BENCH_EMPTY_MAIN,
    .text_paths = BENCH_TEXT_PATHS,
    .ctest = BENCH_CTEST,
    .ctest_sample_dir = BENCH_CTEST_SAMPLE_DIR,
    .scenarios_script = BENCH_SCENARIOS_SCRIPT,
};

struct Row {
  std::string number;
  std::string title;
  std::vector<TableRow> (*measure)(const bench::Programs&);
};

const std::vector<Row> kRows{
    {"1", "scenarios", bench::scenario_rows},   {"2", "runner cost per test", bench::runner_rows},
    {"3", "capture", bench::capture_rows},      {"4", "start-up", bench::startup_rows},
    {"5", "text paths", bench::text_path_rows}, {"6", "flood", bench::flood_rows},
};

// The first line of /proc/loadavg: other work on the machine skews everything.
std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string first, second, third;
  file >> first >> second >> third;
  return first + " " + second + " " + third;
}

std::vector<std::string> heading(const std::string& load_before) {
  utsname system{};
  uname(&system);
  return {
      "benchmarks: medians of the measured runs after a warm-up; each ratio is the median of",
      "the ratios taken run by run between the two sides, which ran in alternation",
      "machine: " + std::to_string(std::thread::hardware_concurrency()) + " cores, " +
          system.sysname + " " + system.release + " " + system.machine,
      "load average (1, 5, 15 min): " + load_before + " before, " + load_average() + " after",
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "capture-probe") return bench::capture_probe(args[1], args[2]);
  // The bench's children may end without reading what it writes to them.
  signal(SIGPIPE, SIG_IGN);

  const std::string load_before = load_average();
  std::vector<TableRow> table;
  for (const Row& row : kRows) {
    if (!args.empty() && std::find(args.begin(), args.end(), row.number) == args.end()) continue;
    std::cerr << "row " << row.number << ": " << row.title << " ..." << std::endl;
    try {
      const std::vector<TableRow> rows = row.measure(kPrograms);
      table.insert(table.end(), rows.begin(), rows.end());
    } catch (const std::exception& error) {
      table.push_back({.row = row.number,
                       .what = row.title + ": not measured: " + error.what(),
                       .holds = false});
    }
  }
  bench::print_table(std::cout, heading(load_before), table);
}
