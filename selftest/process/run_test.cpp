// How the pump ends a run: by itself, at the time limit, or at a stop, and
// what it keeps of the outputs.
#include "process/run.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "process/environment.hpp"

namespace {

using process::ExitStatus;

// Runs short shell scripts through process::run and compares the result with the expectations of
// the same table row. The first members say how to launch the script, the rest what must come
// back. The rows cover a normal exit, a time limit that is or is not reached, a child that stops
// itself, and outputs that are counted instead of kept.
struct RunCase {
  const char* name;
  const char* script;  // for sh -c
  std::optional<std::chrono::seconds> time_limit;
  bool keep_output;
  // What the run gives.
  ExitStatus status;
  bool stopped_at_time_limit;
  // The signal that suspended the child, as opposed to the one that ended it: the row where the
  // shell stops itself expects SIGSTOP here and SIGKILL in the status.
  std::optional<int> stop_signal;
  const char* out;
  const char* err;
  // Set only when keep_output is false: printf 12345 then gives an empty out and a count of 5.
  // With kept output it must be unset, not zero.
  std::optional<std::size_t> out_bytes_not_shown;
  std::optional<std::size_t> err_bytes_not_shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RunCase.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class ProcessRun : public testing::TestWithParam<RunCase> {};

TEST_P(ProcessRun, EndsAsTheChildDoesAndKeepsWhatWasAsked) {
  const RunCase& c = GetParam();
  const process::Result result = process::run({.program = "/bin/sh",
                                               .argv = {"/bin/sh", "-c", c.script},
                                               .environment = process::current_environment(),
                                               .time_limit = c.time_limit,
                                               .keep_output = c.keep_output});
  EXPECT_EQ(result.status.code, c.status.code);
  EXPECT_EQ(result.status.signal, c.status.signal);
  EXPECT_EQ(result.stopped_at_time_limit, c.stopped_at_time_limit);
  EXPECT_EQ(result.stop_signal, c.stop_signal);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out_bytes_not_shown, c.out_bytes_not_shown);
  EXPECT_EQ(result.err_bytes_not_shown, c.err_bytes_not_shown);
}

// In limit_reached, exec puts sleep in the shell's place, so the SIGTERM status is that of sleep
// itself, one second into its thirty. In stopped_without_limit the shell suspends itself before
// the second echo, so only "before" arrives; SIGKILL ends even a suspended process, whereas
// SIGTERM would stay pending until it continued.
INSTANTIATE_TEST_SUITE_P(
    Endings, ProcessRun,
    testing::Values(RunCase{"no_limit", "echo out; echo err >&2; exit 3", std::nullopt, true,
                            ExitStatus::exited(3), false, std::nullopt, "out\n", "err\n",
                            std::nullopt, std::nullopt},
                    RunCase{"limit_not_reached", "echo out; exit 0", std::chrono::seconds(30), true,
                            ExitStatus::exited(0), false, std::nullopt, "out\n", "", std::nullopt,
                            std::nullopt},
                    RunCase{"limit_reached", "echo before; exec sleep 30", std::chrono::seconds(1),
                            true, ExitStatus::killed_by(SIGTERM), true, std::nullopt, "before\n",
                            "", std::nullopt, std::nullopt},
                    RunCase{"stopped_without_limit", "echo before; kill -STOP $$; echo after",
                            std::nullopt, true, ExitStatus::killed_by(SIGKILL), false, SIGSTOP,
                            "before\n", "", std::nullopt, std::nullopt},
                    RunCase{"output_only_counted", "printf 12345; printf 123 >&2", std::nullopt,
                            false, ExitStatus::exited(0), false, std::nullopt, "", "", 5u, 3u}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
