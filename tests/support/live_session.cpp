#include "tests/support/live_session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "runner/base/quoted.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throw_file_error(int code, std::string_view action, const fs::path& path) {
  throw std::system_error(code, std::generic_category(),
                          std::string(action) + " " + runner::quote_literal(path.native()));
}

// Creates or truncates `path` and writes `bytes` into it.
void write_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw_file_error(errno, "failed to open", path);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      throw_file_error(code, "failed to write", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) throw_file_error(errno, "failed to close", path);
}

}  // namespace

std::string LiveSession::serialise(std::uint64_t pid) const {
  nlohmann::ordered_json record;
  record["mav_id"] = mav_id;
  record["started"] = "2026-05-16 00:00:00 PDT";
  record["mode"] = "listen";
  record["pid"] = pid;
  record["session_id"] = session_id;
  record["state"] = "live";
  // The test process stands in for the session's owner; its parent is irrelevant.
  record["parent_pid"] = pid;
  // Compact, non-ASCII as raw UTF-8: the form the tool itself writes.
  return record.dump(-1, ' ', /*ensure_ascii=*/false);
}

void LiveSession::write(const fs::path& home) const {
  const fs::path session_dir = home / "mavery" / mav_id;
  std::error_code error;
  fs::create_directories(session_dir, error);
  if (error) throw_file_error(error.value(), "failed to create directory", session_dir);
  write_file(session_dir / "ready", {});
  write_file(session_dir / "info.json", serialise(static_cast<std::uint64_t>(::getpid())));
}

}  // namespace support
