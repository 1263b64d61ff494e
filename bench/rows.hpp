// The rows of the table, one function per row, and the programs
// they measure.
#pragma once

#include <string>
#include <vector>

#include "bench/table.hpp"

namespace bench {

// Paths of the programs and files the rows run, fixed by the build.
struct Programs {
  std::string auto_pick_integration;
  std::string mav;
  std::string many_tests;        // the runner with 10,000 trivial tests
  std::string many_tests_gtest;  // the same tests in GoogleTest
  std::string thread_floor;
  std::string flood;
  std::string spawn_discard;  // runs a tool and throws its output away
  std::string empty_main;
  std::string text_paths;  // the Google Benchmark program
  std::string ctest;
  std::string ctest_sample_dir;  // 200 of the trivial tests, one process each
  std::string scenarios_script;
};

// Unmeasured rounds before the measured ones, in every row.
inline constexpr int kWarmUps = 1;

std::vector<TableRow> scenario_rows(const Programs& programs);
std::vector<TableRow> runner_rows(const Programs& programs);
std::vector<TableRow> capture_rows(const Programs& programs);
std::vector<TableRow> startup_rows(const Programs& programs);
std::vector<TableRow> text_path_rows(const Programs& programs);
std::vector<TableRow> flood_rows(const Programs& programs);

// The child side of the capture row: `mode` is "tool-command", "discard" or
// "touch".
// Prints "SECONDS PEAK_RSS_BYTES CAPTURED_BYTES" on standard output.
int capture_probe(const std::string& mode, const std::string& flood);

}  // namespace bench
