#include "tests/support/home/live_session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "tests/support/live/live_homes.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

// Creates or truncates `name` in the directory `directory` and writes
// `bytes` into it; `path` names the file in messages.
void write_file(int directory, const char* name, std::string_view bytes, const fs::path& path) {
  const std::string quoted = runner::quote_literal(path.native());
  runner::UniqueFd fd(::openat(directory, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) runner::throw_os_error(errno, "failed to open " + quoted);
  runner::write_all(fd.get(), bytes, "failed to write " + quoted);
  fd.close("failed to close " + quoted);
}

// Opens the directory `name` of `parent`, creating it when missing.
// -1 with errno set on failure.
int open_or_make_directory(int parent, const char* name) {
  if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return -1;
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  const std::string failed_directory =
      "failed to create directory " + runner::quote_literal(session_dir.native());
  // Every level is made inside the home opened once: a home removed meanwhile
  // fails the write instead of coming back. A stop waits for the write.
  const LiveHomeWrite write_guard;
  runner::UniqueFd directory(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) runner::throw_os_error(errno, failed_directory);
  for (const std::string& level : {std::string("mavery"), mav_id}) {
    runner::UniqueFd next(open_or_make_directory(directory.get(), level.c_str()));
    if (!next) runner::throw_os_error(errno, failed_directory);
    directory = std::move(next);
  }
  write_file(directory.get(), "ready", {}, session_dir / "ready");
  write_file(directory.get(), "info.json", serialise(static_cast<std::uint64_t>(::getpid())),
             session_dir / "info.json");
}

}  // namespace support
