/*
 * Keeps each thread's full name in thread-local storage beside the shortened system name.
 */
#include "runner/exec/thread_name.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

namespace runner {
namespace {

thread_local std::optional<std::string> tl_name;

}  // namespace

void set_current_thread_name(std::string_view name) {
  tl_name = std::string(name);
  // pthread_setname_np refuses a longer name outright instead of cutting it.
  const std::string system_name(name.substr(0, 15));
  pthread_setname_np(pthread_self(), system_name.c_str());
}

std::string current_thread_name() {
  if (tl_name) return *tl_name;
  // On Linux the main thread's id equals the process id.
  if (current_thread_id() == static_cast<long>(::getpid())) return "main";
  return "<unnamed>";
}

long current_thread_id() {
  return static_cast<long>(::syscall(SYS_gettid));
}

}  // namespace runner
