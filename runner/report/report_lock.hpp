// A run's claim on a report file: an flock(2) on a hidden lock file beside
// it, so that a second run naming the same file is refused instead of
// interleaving with the first or replacing its document. The lock file is
// removed when the claim ends, by any end of the run (temporary_files.hpp);
// the kernel drops the lock of a run that is killed.
#pragma once

#include <string>
#include <variant>

#include "runner/base/file.hpp"

namespace runner {

// The hidden name of the lock file of `name`: within NAME_MAX for any legal
// name.
std::string lock_file_name(const std::string& name);

class ReportLock {
 public:
  // The lock on `name` in the open `directory` (which must outlive it), or
  // the error number: EWOULDBLOCK when another run holds it.
  static std::variant<ReportLock, int> acquire(int directory, const std::string& name);

  ReportLock(ReportLock&&) noexcept = default;
  ReportLock& operator=(ReportLock&&) noexcept = default;
  // Removes the lock file, then lets the lock go.
  ~ReportLock();

 private:
  ReportLock(int directory, std::string lock_name, UniqueFd fd)
      : directory_(directory), lock_name_(std::move(lock_name)), fd_(std::move(fd)) {}

  int directory_;
  std::string lock_name_;
  UniqueFd fd_;
};

}  // namespace runner
