// Row 5: the Google Benchmark program of the text paths, run with repetitions
// in random interleaving; each subject's repetition is paired with the memcpy
// repetition of the same index and size.

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "bench/rows.hpp"
#include "bench/sampling.hpp"
#include "bench/spawn.hpp"
#include "process/environment.hpp"
#include "process/run.hpp"

namespace bench {
namespace {

// Passed to the benchmark program and used again as the length of each sample vector, so one
// constant keeps request and storage in step.
constexpr int kRepetitions = 7;
// Each size is looked up by its decimal value in the benchmark's name, so it must be one the
// program registers; kSizeNames labels the same sizes in the same order.
constexpr std::size_t kSizes[] = {1 << 10, 1 << 20, 64 << 20};
constexpr const char* kSizeNames[] = {"1K", "1M", "64M"};
constexpr const char* kFloor = "memcpy";
constexpr const char* kSubjects[] = {"utf8_ascii",  "utf8_multibyte", "utf8_random",
                                     "json_escape", "junit_cdata",    "output_lines"};
constexpr double kLinearSpread = 2.0;

// Nanoseconds per byte, by benchmark name ("utf8_ascii/1024"), by repetition.
using PerByte = std::map<std::string, std::vector<double>>;

// A unit other than ns, us or ms is taken as seconds.
double nanoseconds(double time, const std::string& unit) {
  if (unit == "ns") return time;
  if (unit == "us") return time * 1e3;
  if (unit == "ms") return time * 1e6;
  return time * 1e9;
}

PerByte run_benchmarks(const Programs& programs) {
  const process::Result result =
      process::run(launch({programs.text_paths, "--benchmark_format=json",
                           "--benchmark_repetitions=" + std::to_string(kRepetitions),
                           "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_warmup_time=0.05", "--benchmark_min_time=0.2"},
                          process::current_environment()));
  if (!result.status.success())
    throw std::runtime_error("text paths benchmark failed: " + result.err);
  const nlohmann::json document = nlohmann::json::parse(result.out);
  PerByte per_byte;
  for (const auto& run : document.at("benchmarks")) {
    // With repetitions, Google Benchmark also reports aggregates such as the mean and the median;
    // letting them in would mix summaries with single measurements.
    if (run.at("run_type") != "iteration") continue;
    const std::string name = run.at("run_name");
    // The size is what follows the slash: "utf8_ascii/1024" gives 1024, so 512 ns in that run is
    // stored as 0.5 ns per byte.
    const double bytes = std::stod(name.substr(name.find('/') + 1));
    auto& samples = per_byte[name];
    // Random interleaving may run repetitions of different benchmarks in any order, so each figure
    // goes to the slot of its own index; that lets repetition i of a subject meet repetition i of
    // memcpy later. at() throws if an index reaches kRepetitions.
    samples.resize(kRepetitions);
    samples.at(run.at("repetition_index").get<std::size_t>()) =
        nanoseconds(run.at("real_time"), run.at("time_unit")) / bytes;
  }
  return per_byte;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " | ") + part;
  return text;
}

}  // namespace

std::vector<TableRow> text_path_rows(const Programs& programs) {
  const PerByte per_byte = run_benchmarks(programs);
  const auto samples = [&](const std::string& subject, std::size_t size) {
    // A name the run did not report throws here instead of producing a row with missing figures.
    const auto it = per_byte.find(subject + "/" + std::to_string(size));
    if (it == per_byte.end()) throw std::runtime_error("no figures for " + subject);
    return it->second;
  };
  std::vector<std::string> floor_figures;
  for (const std::size_t size : kSizes) {
    floor_figures.push_back(format_number(median(samples(kFloor, size))));
  }

  std::vector<TableRow> rows;
  for (const char* subject : kSubjects) {
    std::vector<std::string> ours, ratios;
    std::vector<double> medians;
    for (const std::size_t size : kSizes) {
      medians.push_back(median(samples(subject, size)));
      ours.push_back(format_number(medians.back()));
      ratios.push_back(format_number(median_ratio(samples(subject, size), samples(kFloor, size))));
    }
    // The verdict concerns scaling, not the distance from memcpy: medians of 0.5, 0.6 and 0.9 ns
    // per byte spread by 0.9 / 0.5 = 1.8 and hold, while a range from 0.4 to 0.9 gives 2.25 and
    // fails.
    const double spread = *std::max_element(medians.begin(), medians.end()) /
                          *std::min_element(medians.begin(), medians.end());
    rows.push_back({.row = "5",
                    .what = std::string(subject) + " / memcpy, ns per byte at " +
                            joined({kSizeNames[0], kSizeNames[1], kSizeNames[2]}),
                    .ours = joined(ours),
                    .reference = joined(floor_figures),
                    .ratio = joined(ratios) + " (spread " + format_number(spread) + ")",
                    .target = "spread <= " + format_number(kLinearSpread),
                    .holds = spread <= kLinearSpread});
  }
  return rows;
}

}  // namespace bench
