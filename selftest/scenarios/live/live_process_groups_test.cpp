// The record of live tools and the stop handler it registers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "runner/base/file.hpp"
#include "runner/exec/stop_handlers.hpp"
#include "selftest/helpers/child_exit_code.hpp"
#include "tests/support/live/live_process_groups.hpp"

namespace {

using runner::UniqueFd;

// A child that waits to be killed, leading a process group of its own unless
// it is to stay in ours, as a tool that left its group does.
pid_t start_child(bool own_group = true) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (own_group) ::setpgid(0, 0);
    for (;;) ::pause();
  }
  if (own_group) ::setpgid(pid, pid);  // settled before either side goes on
  return pid;
}

UniqueFd pidfd_of(pid_t pid) {
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// The signal that ended `pid` within a few seconds, or 0 when it still ran
// (it is then killed and reaped, so that a failing test does not hang).
int ending_signal(pid_t pid) {
  int status = 0;
  for (int tries = 0; tries < 500; ++tries) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    ::usleep(10'000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return 0;
}

// The stop handlers run once a process, and a run of them refuses every
// later slot: each test that runs them does so in a child process of its own
// (which starts the tools as its own children), and the child's exit code
// names the first check that failed.
enum Check {
  Passed,
  NotStarted,
  LiveToolSurvived,
  ToolOutOfItsGroupSurvived,
  LateToolSurvived,
  ForgottenToolKilled,
  SlotAfterTheStop,
  WrongRefusal,
};

TEST(LiveProcessGroups, StopHandlerKillsTheLiveToolsAndSparesTheForgottenOnes) {
  const int code = selftest::child_exit_code([] {
    const pid_t live = start_child();
    const pid_t forgotten = start_child();
    // Its group id names no group: only the pid reaches it.
    const pid_t out_of_its_group = start_child(/*own_group=*/false);
    if (live <= 0 || forgotten <= 0 || out_of_its_group <= 0) return NotStarted;
    const UniqueFd live_fd = pidfd_of(live);
    const UniqueFd forgotten_fd = pidfd_of(forgotten);
    const UniqueFd out_of_its_group_fd = pidfd_of(out_of_its_group);
    support::LiveGroupSlot live_slot;
    live_slot.started(live, live_fd.get());
    support::LiveGroupSlot out_of_its_group_slot;
    out_of_its_group_slot.started(out_of_its_group, out_of_its_group_fd.get());
    {
      support::LiveGroupSlot forgotten_slot;
      forgotten_slot.started(forgotten, forgotten_fd.get());
    }
    // A start still under way when the stop comes: the handler waits for it.
    auto starting = std::make_unique<support::LiveGroupSlot>();
    const pid_t late = start_child();
    if (late <= 0) return NotStarted;
    const UniqueFd late_fd = pidfd_of(late);
    std::thread finishing_start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      starting->started(late, late_fd.get());
    });
    runner::run_stop_handlers();
    finishing_start.join();
    live_slot.forget();
    out_of_its_group_slot.forget();
    starting.reset();
    const bool forgotten_alive = ::waitpid(forgotten, nullptr, WNOHANG) == 0;
    ::kill(forgotten, SIGKILL);
    ::waitpid(forgotten, nullptr, 0);
    if (ending_signal(live) != SIGKILL) return LiveToolSurvived;
    if (ending_signal(out_of_its_group) != SIGKILL) return ToolOutOfItsGroupSurvived;
    if (ending_signal(late) != SIGKILL) return LateToolSurvived;
    return forgotten_alive ? Passed : ForgottenToolKilled;
  });
  EXPECT_EQ(code, Passed);
}

TEST(LiveProcessGroups, AStartEndingAfterTheStopKillsItsOwnTool) {
  // Taken before the stop, started after it: the handler gives up waiting for
  // it after a second, and the start kills its own tool.
  const int code = selftest::child_exit_code([] {
    support::LiveGroupSlot slot;
    runner::run_stop_handlers();
    const pid_t pid = start_child();
    if (pid <= 0) return NotStarted;
    const UniqueFd pidfd = pidfd_of(pid);
    slot.started(pid, pidfd.get());
    slot.forget();
    return ending_signal(pid) == SIGKILL ? Passed : LateToolSurvived;
  });
  EXPECT_EQ(code, Passed);
}

TEST(LiveProcessGroups, NoSlotIsHandedOutOnceTheStopHasBegun) {
  const int code = selftest::child_exit_code([] {
    runner::run_stop_handlers();
    try {
      const support::LiveGroupSlot refused;
      return SlotAfterTheStop;
    } catch (const std::system_error& error) {
      return error.code() == std::errc::operation_canceled ? Passed : WrongRefusal;
    }
  });
  EXPECT_EQ(code, Passed);
}

}  // namespace
