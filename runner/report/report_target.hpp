// Where a report file goes, worked out before any file is opened or emptied:
// the name its setting expands to, the file at the end of its symbolic links,
// and how that file may be written without destroying anything.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "runner/base/file.hpp"
#include "runner/base/options.hpp"
#include "runner/base/path_in_directory.hpp"

namespace runner {

// A report file that cannot be written as asked; the text names the
// variable, the path and why.
class ReportFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `pattern` with "%p" replaced by `pid` and "%%" by "%"; nullopt when a "%"
// is followed by anything else or ends it. `offending` then holds that
// sequence ("%x", or "%" at the end).
std::optional<std::string> expand_report_path(const std::string& pattern, pid_t pid,
                                              std::string* offending = nullptr);

// How a report reaches its file.
enum class TargetKind {
  // Missing, or a regular file: written under the run's own control (a
  // document under a temporary name then renamed over it, a stream in place),
  // and locked against other runs.
  Owned,
  // A FIFO, a device, a socket's peer: written as it is, in order.
  Direct,
  // The very file that standard output or standard error writes: written
  // through that descriptor, in order with what goes there.
  Standard,
};

// Identifies a file, existing or not, for telling whether two settings name
// the same one.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // for a missing file: its name in the directory identified

  bool operator==(const FileIdentity&) const = default;
};

struct ReportTarget {
  std::string variable;
  std::string path;  // as expanded, for messages
  TargetKind kind = TargetKind::Owned;
  PathInDirectory file;                 // Owned: the final file, past every link
  std::optional<mode_t> replaced_mode;  // Owned: the permissions of a file there
  int standard_fd = -1;                 // Standard: 1 or 2
  FileIdentity identity;
};

// Expands and inspects the setting. Throws ReportFileError ("cannot create
// {variable} "{path}": …") for a directory, a path ending in '/', a missing
// or unsearchable directory, a "%" sequence that is not known.
ReportTarget inspect_report_target(const ReportFile& setting);

// Opens a Direct target for writing without blocking on a FIFO that has no
// reader (refused with ENXIO), or duplicates a Standard one. Throws
// ReportFileError.
UniqueFd open_unowned_target(const ReportTarget& target);

// The refusal of a report file at start.
[[noreturn]] void refuse_report_file(const std::string& variable, const std::string& path,
                                     int code);

}  // namespace runner
