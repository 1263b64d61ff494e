#include "tests/support/live_session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

// Creates or truncates `path` and writes `bytes` into it.
void write_file(const fs::path& path, std::string_view bytes) {
  runner::UniqueFd fd = runner::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string quoted = runner::quote_literal(path.native());
  runner::write_all(fd.get(), bytes, "failed to write " + quoted);
  fd.close("failed to close " + quoted);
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
  if (error) {
    runner::throw_os_error(
        error.value(), "failed to create directory " + runner::quote_literal(session_dir.native()));
  }
  write_file(session_dir / "ready", {});
  write_file(session_dir / "info.json", serialise(static_cast<std::uint64_t>(::getpid())));
}

}  // namespace support
