// The settings of one run from a scanned command line and a few environment
// variables.
#pragma once

#include <string>
#include <variant>

#include "runner/base/environment.hpp"
#include "runner/base/options.hpp"
#include "runner/cli/argument_scanner.hpp"

namespace runner {

// Environment variables the derivation reads.
inline constexpr const char* preview_variable = "QOR_TEST_PREVIEW";
inline constexpr const char* nocapture_variable = "QOR_TEST_NOCAPTURE";
inline constexpr const char* shuffle_variable = "QOR_TEST_SHUFFLE";
inline constexpr const char* shuffle_seed_variable = "QOR_TEST_SHUFFLE_SEED";
inline constexpr const char* unit_time_variable = "QOR_TEST_TIME_UNIT";
inline constexpr const char* integration_time_variable = "QOR_TEST_TIME_INTEGRATION";
inline constexpr const char* doctest_time_variable = "QOR_TEST_TIME_DOCTEST";
inline constexpr const char* min_stack_variable = "QOR_MIN_STACK";
inline constexpr const char* test_threads_variable = "QOR_TEST_THREADS";
inline constexpr const char* no_color_variable = "NO_COLOR";
// Set by test engines such as Bazel (and exec/engine_files.hpp).
inline constexpr const char* test_filter_variable = "TESTBRIDGE_TEST_ONLY";
inline constexpr const char* total_shards_variable = "TEST_TOTAL_SHARDS";
inline constexpr const char* shard_index_variable = "TEST_SHARD_INDEX";
inline constexpr const char* junit_file_variable = "QOR_JUNIT_FILE";
inline constexpr const char* xml_output_file_variable = "XML_OUTPUT_FILE";
inline constexpr const char* json_file_variable = "QOR_JSON_FILE";

// Derives the settings, in a fixed order, from `scanned` (scanned by the
// option table) and the variables `env` gives. Gives the settings, or the
// first refusal: one line, without the "error: " lead-in. Malformed
// shuffle-seed, time-threshold, stack-size or shard variables stop the
// process (fatal_stop); a listing reads neither the stack size nor the shard.
std::variant<RunOptions, std::string> derive_run_options(const ScannedArguments& scanned,
                                                         const EnvLookup& env);

}  // namespace runner
