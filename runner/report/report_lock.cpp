#include "runner/report/report_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "runner/report/temporary_files.hpp"

namespace runner {
namespace {

constexpr std::string_view kLockPrefix = ".";
constexpr std::string_view kLockSuffix = ".lock";

// Whether `fd` is still the file that `name` names: a lock file removed by
// the run that held it is a dead end for a run that opened it meanwhile.
bool still_named(int fd, int directory, const std::string& name) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 &&
         ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::string lock_file_name(const std::string& name) {
  const std::size_t room = NAME_MAX - kLockPrefix.size() - kLockSuffix.size();
  if (name.size() <= room) return std::string(kLockPrefix) + name + std::string(kLockSuffix);
  // A long name keeps its start and gets a digest of the whole, so that two
  // names alike in their first bytes keep apart.
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char digest[18];
  std::snprintf(digest, sizeof digest, "~%016llx", static_cast<unsigned long long>(hash));
  return std::string(kLockPrefix) + name.substr(0, room - 17) + digest + std::string(kLockSuffix);
}

std::variant<ReportLock, int> ReportLock::acquire(int directory, const std::string& name) {
  std::string lock_name = lock_file_name(name);
  for (;;) {
    int error = ECANCELED;  // unless it is tried
    bool stale = false;
    UniqueFd fd = create_temporary_file(directory, lock_name, [&] {
      UniqueFd opened(
          ::openat(directory, lock_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!opened || ::flock(opened.get(), LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        return UniqueFd();
      }
      stale = !still_named(opened.get(), directory, lock_name);
      return stale ? UniqueFd() : std::move(opened);
    });
    if (fd) return ReportLock(directory, std::move(lock_name), std::move(fd));
    if (!stale) return error;
  }
}

ReportLock::~ReportLock() {
  if (fd_) remove_temporary_file(directory_, lock_name_);
}

}  // namespace runner
