/*
 * Follows processes through /proc and collects orphans with waitpid, which sees them only if
 * become_subreaper ran before their parent ended.
 */
#include "selftest/helpers/tool_processes.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace selftest {
namespace {

// The state letter of /proc/PID/stat, or nothing when the process is gone.
char process_state(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat(std::istreambuf_iterator<char>(file), {});
  // The name in parentheses may itself contain ')', so the last one counts: "42 (a) b) S 1" gives
  // 'S', two characters after it.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return '\0';
  return stat[name_end + 2];
}

}  // namespace

void become_subreaper() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
  }
}

std::vector<pid_t> recorded_pids(const std::filesystem::path& file) {
  std::ifstream lines(file);
  std::vector<pid_t> pids;
  // Stops at the end or at the first text that is no number; an unreadable file gives an empty
  // list.
  for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
  return pids;
}

bool still_running(pid_t pid, std::chrono::milliseconds patience) {
  const auto limit = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const char state = process_state(pid);
    // A zombie keeps its /proc entry until reaped, so it must count as ended here.
    if (state == '\0' || state == 'Z') return false;
    if (std::chrono::steady_clock::now() >= limit) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<pid_t> reap_orphans() {
  std::vector<pid_t> reaped;
  // Takes any ended child, so call it after wait_for_end, which would otherwise lose its status.
  // Zero (children still running) and -1 both end the loop.
  for (pid_t pid; (pid = ::waitpid(-1, nullptr, WNOHANG)) > 0;) reaped.push_back(pid);
  return reaped;
}

}  // namespace selftest
