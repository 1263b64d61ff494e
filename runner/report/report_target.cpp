#include "runner/report/report_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "runner/base/os_error.hpp"

namespace runner {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The standard descriptor (1 or 2) that writes the file `st` describes, or -1.
int standard_descriptor_of(const struct stat& st) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat standard {};
    if (::fstat(fd, &standard) == 0 && same_file(st, standard)) return fd;
  }
  return -1;
}

// `path` with every symbolic link of its last component followed, by text:
// the name a missing target of a dangling link would get. Throws
// ReportFileError for a loop or an unreadable link.
std::string follow_links(const ReportFile& setting, const std::string& path) {
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (links == kMaxLinks) refuse_report_file(setting.variable, path, ELOOP);
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(current.c_str(), target.data(), target.size());
    if (size < 0) refuse_report_file(setting.variable, path, errno);
    target.resize(static_cast<std::size_t>(size));
    const std::size_t slash = current.rfind('/');
    if (target.front() == '/' || slash == std::string::npos) {
      current = target;
    } else {
      current = current.substr(0, slash + 1) + target;
    }
  }
}

}  // namespace

void refuse_report_file(const std::string& variable, const std::string& path, int code) {
  throw ReportFileError("cannot create " + variable + " \"" + path +
                        "\": " + describe_os_error(code));
}

std::optional<std::string> expand_report_path(const std::string& pattern, pid_t pid,
                                              std::string* offending) {
  std::string path;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      path += pattern[i];
      continue;
    }
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (next == 'p') {
      path += std::to_string(pid);
    } else if (next == '%') {
      path += '%';
    } else {
      if (offending) *offending = pattern.substr(i, next == '\0' ? 1 : 2);
      return std::nullopt;
    }
    ++i;
  }
  return path;
}

ReportTarget inspect_report_target(const ReportFile& setting) {
  ReportTarget target;
  target.variable = setting.variable;
  // Only our own settings take the sequences; a test engine's path is taken
  // as it is.
  if (setting.variable.starts_with("QOR_")) {
    std::string offending;
    const auto expanded = expand_report_path(setting.path, ::getpid(), &offending);
    if (!expanded) {
      throw ReportFileError(setting.variable + " \"" + setting.path + "\" holds \"" + offending +
                            "\": only %p (the process id) and %% (a %) may follow a %");
    }
    target.path = *expanded;
  } else {
    target.path = setting.path;
  }
  const auto refuse = [&](int code) { refuse_report_file(target.variable, target.path, code); };
  if (target.path.ends_with('/')) refuse(EISDIR);

  // What the path reaches: what is not a regular file is written as it is
  // (a name under /dev/fd or /proc is no link to be followed by text).
  struct stat reached {};
  if (::stat(target.path.c_str(), &reached) == 0) {
    if (S_ISDIR(reached.st_mode)) refuse(EISDIR);
    target.identity = FileIdentity{reached.st_dev, reached.st_ino, {}};
    target.standard_fd = standard_descriptor_of(reached);
    if (target.standard_fd >= 0) {
      target.kind = TargetKind::Standard;
      return target;
    }
    if (!S_ISREG(reached.st_mode)) {
      target.kind = TargetKind::Direct;
      return target;
    }
  } else if (errno != ENOENT) {
    refuse(errno);
  }

  try {
    target.file = open_parent(follow_links(setting, target.path));
  } catch (const std::system_error& error) {
    refuse(error.code().value());
  }
  struct stat directory {};
  if (::fstat(target.file.directory.get(), &directory) != 0) refuse(errno);
  struct stat existing {};
  if (::fstatat(target.file.directory.get(), target.file.name.c_str(), &existing,
                AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) refuse(EISDIR);
    if (!S_ISREG(existing.st_mode)) refuse(ELOOP);  // changed under us
    target.replaced_mode = existing.st_mode & 07777;
    target.identity = FileIdentity{existing.st_dev, existing.st_ino, {}};
  } else if (errno == ENOENT) {
    target.identity = FileIdentity{directory.st_dev, directory.st_ino, target.file.name};
  } else {
    refuse(errno);
  }
  target.kind = TargetKind::Owned;
  return target;
}

UniqueFd open_unowned_target(const ReportTarget& target) {
  const auto refuse = [&](int code) { refuse_report_file(target.variable, target.path, code); };
  if (target.kind == TargetKind::Standard) {
    UniqueFd fd(::fcntl(target.standard_fd, F_DUPFD_CLOEXEC, 0));
    if (!fd) refuse(errno);
    return fd;
  }
  // Without blocking: a FIFO that nobody reads is refused (ENXIO) instead of
  // holding the run before its first test.
  UniqueFd fd(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) refuse(errno);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) refuse(errno);
  return fd;
}

}  // namespace runner
