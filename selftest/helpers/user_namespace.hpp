// User and mount namespaces of a process's own, where it may mount without
// privileges and its mounts are seen by nobody else.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <fstream>

namespace selftest {

// Takes the calling process, which must have one thread (a forked child),
// into new namespaces as root of the user namespace. False when the system
// refuses.
inline bool enter_user_and_mount_namespaces() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  return true;
}

}  // namespace selftest
