#include "runner/run_registry.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runner/base/environment.hpp"
#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/output_sink.hpp"
#include "runner/base/standard_descriptors.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/cli/process_arguments.hpp"
#include "runner/exec/declared_tests.hpp"
#include "runner/exec/engine_files.hpp"
#include "runner/exec/failure_text.hpp"
#include "runner/exec/print_capture.hpp"
#include "runner/exec/run_loop.hpp"
#include "runner/exec/running_test.hpp"
#include "runner/exec/selection.hpp"
#include "runner/exec/shuffle.hpp"
#include "runner/exec/stop_handlers.hpp"
#include "runner/exec/stop_signals.hpp"
#include "runner/exec/terminate_handler.hpp"
#include "runner/exec/valid_names.hpp"
#include "runner/exec/worker_count.hpp"
#include "runner/report/fan_out.hpp"
#include "runner/report/holding_writer.hpp"
#include "runner/report/log_file.hpp"
#include "runner/report/report_files.hpp"
#include "runner/report/writer_factory.hpp"

namespace runner {
namespace {

// Ends the process with the failure status. Abandoned test threads may still
// run: what they hold outside the process is released by the stop handlers,
// and static destructors are not run. Everything we wrote is unbuffered, but
// a body may have used C stdio.
[[noreturn]] void exit_failure() {
  run_stop_handlers();
  std::fflush(nullptr);
  std::_Exit(101);
}

void write_error_line(const std::string& message) {
  try {
    write_all(STDERR_FILENO, "error: " + message + "\n");
  } catch (const std::system_error&) {
  }
}

// A declared test that the registry leaves out would never run: nothing
// starts, and each one is named.
void require_declared_tests(std::span<const TestEntry> registry) {
  const std::vector<const TestEntry*> absent = declared_but_absent(registry, linked_declarations());
  if (absent.empty()) return;
  for (const TestEntry* entry : absent) write_error_line(absence_text(*entry));
  exit_failure();
}

void list_tests(std::span<const TestEntry> registry, const RunOptions& options) {
  FdSink out(STDOUT_FILENO);
  const auto console = make_listing_writer(options.format, out);
  std::vector<ReportWriter*> writers{console.get()};
  std::unique_ptr<LogFileWriter> log;
  if (options.logfile) {
    log = std::make_unique<LogFileWriter>(*options.logfile, WriterSettings{});
    writers.push_back(log.get());
  }
  FanOutWriter writer(std::move(writers));

  ListingCounts counts;
  writer.begin_listing();
  for (const TestEntry& entry : select_entries(registry, options)) {
    ++counts.tests;
    if (entry.ignore) ++counts.ignored;
    writer.list_entry(entry, "test");
  }
  writer.end_listing(counts);
}

std::optional<std::uint64_t> run_seed(const RunOptions& options) {
  if (options.shuffle_seed) return options.shuffle_seed;
  if (!options.shuffle) return std::nullopt;
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// Returns whether every test passed. A stop signal that arrives meanwhile
// ends the process by that signal once the reports are complete.
bool run_tests(std::span<const TestEntry> registry, const RunOptions& options, ReportFiles& files) {
  const std::size_t workers = worker_count(options);
  install_print_redirection();
  install_terminate_handler();
  if (!options.no_capture) set_capture_inheritance(true);
  FdSink out(STDOUT_FILENO);
  const auto channel = std::make_shared<ResultChannel>();
  const auto console = make_run_writer(options, out, workers > 1);
  // The log first: a result's line is written before any report hears of it,
  // and a write error of the log ends the run there. Then the files, each
  // event; once the run is stopped, the console waits for the files' last
  // event, so that a console that blocks then costs none.
  HoldingWriter held_console(*console, [channel] { return channel->stop_signal() != 0; });
  std::vector<ReportWriter*> writers;
  std::unique_ptr<LogFileWriter> log;
  if (options.logfile) {
    log = std::make_unique<LogFileWriter>(
        *options.logfile, WriterSettings{.report_time = options.timing.has_value()});
    writers.push_back(log.get());
  }
  for (ReportWriter* file : files.writers()) writers.push_back(file);
  writers.push_back(&held_console);
  const auto writer = std::make_unique<FanOutWriter>(std::move(writers));
  RunTally tally;
  const auto start = std::chrono::steady_clock::now();

  std::vector<TestEntry> tests = select_entries(registry, options);
  tally.total = tests.size();
  tally.filtered_out = registry.size() - tests.size();
  const auto seed = run_seed(options);
  writer->begin_run(tests.size(), seed);
  if (seed) shuffle_tests(tests, *seed);

  RunContext context{options, *writer, tally, workers, channel};
  StopListening listening([channel](int signal) { channel->request_stop(signal); });
  execute_tests(tests, context);

  tally.exec_time = std::chrono::steady_clock::now() - start;
  bool passed = writer->end_run(tally);
  // After the console's summary, which a broken file never holds back.
  for (const std::string& error : files.write_errors()) {
    write_error_line(error);
    passed = false;
  }
  listening.end();
  // A test that failed after it was reported fails the run, though it
  // counts as passed.
  return passed && !late_failure_noted();
}

}  // namespace

void run_registry(std::span<const TestEntry> registry, DeclaredTests declared) {
  // Before anything opens a file, or a report meant for a closed standard
  // output would go into it.
  hold_closed_standard_descriptors();
  // While this is the only thread: every thread started later inherits the
  // blocked stop signals.
  const StopSignals stop_signals;
  // A closed pipe must surface as a write error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Ignored SIGCHLD, inherited through exec, would leave no child to wait for.
  std::signal(SIGCHLD, SIG_DFL);

  std::vector<std::string> arguments;
  try {
    arguments = process_arguments();
  } catch (const std::system_error& error) {
    write_error_line("cannot read the command line: " + describe(error));
    exit_failure();
  }
  const ParseOutcome outcome = parse_run_options(arguments, env_text);
  switch (outcome.kind) {
    case ParseOutcome::Kind::Failed:
      write_error_line(outcome.message);
      exit_failure();
    case ParseOutcome::Kind::HelpShown:
      return;
    case ParseOutcome::Kind::Run:
      break;
  }
  if (declared == DeclaredTests::MustBeInRegistry) require_declared_tests(registry);
  if (const auto refusals = invalid_name_texts(registry); !refusals.empty()) {
    for (const std::string& refusal : refusals) write_error_line(refusal);
    exit_failure();
  }

  const RunOptions& options = outcome.options;
  set_backtrace_mode(options.backtrace);
  // The report files first: a path they refuse leaves every file as it was.
  std::optional<ReportFiles> files;
  std::optional<RunMarks> marks;
  if (!options.list) {
    try {
      files.emplace(options);
      marks.emplace(options);
    } catch (const ReportFileError& error) {
      write_error_line(error.what());
      exit_failure();
    } catch (const std::system_error& error) {
      write_error_line(describe(error));
      exit_failure();
    }
  }
  try {
    if (options.list) {
      list_tests(registry, options);
      return;
    }
    const bool passed = run_tests(registry, options, *files);
    marks->run_ended();
    if (passed) return;
  } catch (const std::system_error& error) {
    write_error_line("io error when listing tests: " + describe(error));
  }
  files.reset();
  exit_failure();
}

}  // namespace runner
