// Row 3: capture. A tool floods both of its output streams; ToolCommand::run
// collects everything, against two threads that read the same kind of pipes
// into a buffer they throw away. For information, a third side writes once to
// as much fresh memory as the capture keeps, which no capture can avoid. Each
// side runs in a child process of its own, so that its peak resident memory is
// that of the run alone.

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bench/rows.hpp"
#include "bench/sampling.hpp"
#include "bench/spawn.hpp"
#include "process/environment.hpp"
#include "process/run.hpp"
#include "process/spawn.hpp"
#include "runner/base/file.hpp"
#include "tests/support/tool/tool_command.hpp"

namespace bench {
namespace {

constexpr int kRounds = 7;
constexpr double kCapturedBytes = 2.0 * 256 * 1024 * 1024;

struct ProbeFigures {
  double seconds = 0;
  double peak_rss_bytes = 0;
  double captured_bytes = 0;
};

ProbeFigures run_probe(const std::string& mode, const Programs& programs) {
  const process::Result result = process::run(launch(
      {process::running_program_path().value().native(), "capture-probe", mode, programs.flood},
      process::current_environment()));
  ProbeFigures figures;
  std::istringstream(result.out) >> figures.seconds >> figures.peak_rss_bytes >>
      figures.captured_bytes;
  if (!result.status.success() || figures.captured_bytes != kCapturedBytes) {
    throw std::runtime_error("capture probe " + mode + " failed: " + result.err);
  }
  return figures;
}

std::size_t discard_to_end(int fd) {
  char buffer[64 * 1024];
  std::size_t total = 0;
  for (ssize_t n; (n = runner::read_some(fd, buffer)) > 0;) total += static_cast<std::size_t>(n);
  return total;
}

// Starts the flood tool the way ToolCommand does (three pipes, input closed)
// and reads both outputs on two threads into nothing.
std::size_t discard_flood(const std::string& flood) {
  runner::Pipe in = runner::make_pipe();
  runner::Pipe out = runner::make_pipe();
  runner::Pipe err = runner::make_pipe();
  const pid_t pid =
      process::spawn_process(launch({flood}, process::current_environment()),
                             {in.read_end.get(), out.write_end.get(), err.write_end.get()});
  in.read_end.reset();
  in.write_end.reset();
  out.write_end.reset();
  err.write_end.reset();
  std::size_t out_bytes = 0, err_bytes = 0;
  std::thread out_reader([&] { out_bytes = discard_to_end(out.read_end.get()); });
  std::thread err_reader([&] { err_bytes = discard_to_end(err.read_end.get()); });
  process::wait_for_exit(pid, flood);
  out_reader.join();
  err_reader.join();
  return out_bytes + err_bytes;
}

// Writes once to as many bytes of fresh memory as a capture keeps, with huge
// pages advised as the capture does: the least any capture has to pay.
std::size_t touch_fresh_memory() {
  const auto size = static_cast<std::size_t>(kCapturedBytes);
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
  ::madvise(memory, size, MADV_HUGEPAGE);
  std::memset(memory, 'x', size);
  ::munmap(memory, size);
  return size;
}

std::size_t capture_flood(const std::string& flood) {
  const process::Result output =
      support::ToolCommand::for_tool(flood, std::filesystem::temp_directory_path(), std::nullopt)
          .set_stdin("")
          .run();
  return output.out.size() + output.err.size();
}

}  // namespace

int capture_probe(const std::string& mode, const std::string& flood) {
  std::size_t captured = 0;
  double seconds = 0;
  if (mode == "tool-command") {
    seconds = seconds_of([&] { captured = capture_flood(flood); });
  } else if (mode == "discard") {
    seconds = seconds_of([&] { captured = discard_flood(flood); });
  } else if (mode == "touch") {
    seconds = seconds_of([&] { captured = touch_fresh_memory(); });
  } else {
    return 2;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.9f %.0f %zu\n", seconds, static_cast<double>(usage.ru_maxrss) * 1024, captured);
  return 0;
}

std::vector<TableRow> capture_rows(const Programs& programs) {
  const std::vector<std::string> modes{"tool-command", "discard", "touch"};
  std::vector<std::vector<ProbeFigures>> figures(modes.size());
  std::vector<std::function<double()>> sides;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    sides.push_back([&, i] {
      figures[i].push_back(run_probe(modes[i], programs));
      return figures[i].back().seconds;
    });
  }
  const Samples seconds = measure_interleaved(kWarmUps, kRounds, sides);
  const auto rate = [](const std::vector<double>& seconds_per_run) {
    std::vector<double> rates;
    for (const double s : seconds_per_run) rates.push_back(kCapturedBytes / s);
    return rates;
  };
  // The warm-up rounds are the first entries of each side.
  std::vector<double> rss_ratio, rss;
  for (std::size_t i = kWarmUps; i < figures[0].size(); ++i) {
    rss.push_back(figures[0][i].peak_rss_bytes);
    rss_ratio.push_back(figures[0][i].peak_rss_bytes / kCapturedBytes);
  }
  const std::vector<double> ours = rate(seconds[0]), discard = rate(seconds[1]),
                            touch = rate(seconds[2]);
  return {
      with_lower_limit(medians("3", "capture 2 x 256 MiB: ToolCommand::run / 2 discarding readers",
                               ours, discard, format_throughput),
                       median_ratio(ours, discard), 0.5),
      with_upper_limit({.row = "3",
                        .what = "capture 2 x 256 MiB: peak RSS of the run / captured bytes",
                        .ours = format_mib(median(rss)),
                        .reference = format_mib(kCapturedBytes)},
                       median(rss_ratio), 1.3),
      compared("3", "capture / first write to 512 MiB of fresh memory (memset)", ours, touch,
               format_throughput),
  };
}

}  // namespace bench
