// The record of live tool process groups and the stop handler it registers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "runner/stop_handlers.hpp"
#include "tests/support/live_process_groups.hpp"

namespace {

// A child that leads a process group of its own and waits to be killed.
pid_t start_group_leader() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    for (;;) ::pause();
  }
  ::setpgid(pid, pid);  // settled before either side goes on
  return pid;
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

TEST(LiveProcessGroups, StopHandlerKillsTheLiveGroupsAndSparesTheForgottenOnes) {
  const pid_t live = start_group_leader();
  const pid_t forgotten = start_group_leader();
  ASSERT_GT(live, 0);
  ASSERT_GT(forgotten, 0);
  support::LiveGroupSlot live_slot;
  live_slot.started(live);
  {
    support::LiveGroupSlot forgotten_slot;
    forgotten_slot.started(forgotten);
  }
  // A start still under way when the stop comes: the handler waits for it.
  auto starting = std::make_unique<support::LiveGroupSlot>();
  const pid_t late = start_group_leader();
  ASSERT_GT(late, 0);
  std::thread finishing_start([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    starting->started(late);
  });
  runner::run_stop_handlers();
  finishing_start.join();
  live_slot.forget();
  starting.reset();
  EXPECT_EQ(ending_signal(live), SIGKILL);
  EXPECT_EQ(ending_signal(late), SIGKILL);
  EXPECT_EQ(::waitpid(forgotten, nullptr, WNOHANG), 0) << "a forgotten group was killed";
  ::kill(forgotten, SIGKILL);
  ::waitpid(forgotten, nullptr, 0);
}

TEST(LiveProcessGroups, AStartEndingAfterTheStopKillsItsOwnGroup) {
  // The first slot registers the handler. The handlers run once a process:
  // when the test above ran first, this call does nothing more.
  { const support::LiveGroupSlot registers_the_handler; }
  runner::run_stop_handlers();
  const pid_t pid = start_group_leader();
  ASSERT_GT(pid, 0);
  support::LiveGroupSlot slot;
  slot.started(pid);
  slot.forget();
  EXPECT_EQ(ending_signal(pid), SIGKILL);
}

}  // namespace
