// The record of live tool process groups and the stop handler it registers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(LiveProcessGroups, StopHandlerKillsTheLiveGroupsAndSparesTheRemovedOnes) {
  const pid_t live = start_group_leader();
  const pid_t removed = start_group_leader();
  ASSERT_GT(live, 0);
  ASSERT_GT(removed, 0);
  support::add_live_group(live);
  support::add_live_group(removed);
  support::remove_live_group(removed);
  runner::run_stop_handlers();
  support::remove_live_group(live);
  EXPECT_EQ(ending_signal(live), SIGKILL);
  EXPECT_EQ(::waitpid(removed, nullptr, WNOHANG), 0) << "a removed group was killed";
  ::kill(removed, SIGKILL);
  ::waitpid(removed, nullptr, 0);
}

}  // namespace
