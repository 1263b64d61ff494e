// A fresh, empty directory inside the system's temporary directory that serves
// as the tool's home for one scenario, deleted with its contents at the end
// (one that cannot be is named on standard error); kept instead when the
// scenario fails and QOR_KEEP_FAILED asks for it (and moved where a test
// engine keeps it, when one asks: kept_home.hpp).
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace support {

class ScratchHome {
 public:
  static constexpr std::string_view kNamePrefix = ".tmp";
  static constexpr std::size_t kRandomLength = 6;
  static constexpr unsigned kMaxAttempts = 1u << 16;

  // Creates ".tmp" plus six random letters or digits directly inside the
  // temporary directory: TEST_TMPDIR, then TMPDIR, TMP, TEMP and TEMPDIR,
  // the first set and not empty, else /tmp.
  // Throws std::system_error, naming the path tried.
  static ScratchHome create();

  // As `create`, inside `base` (joined onto the working directory when
  // relative), taking the six characters of each attempt from `next_suffix`.
  static ScratchHome create_in(const std::filesystem::path& base,
                               const std::function<std::string()>& next_suffix);

  // Six characters drawn uniformly from the letters and digits.
  static std::string random_suffix();

  // Owned by one scenario: neither copied nor moved, so the directory is
  // removed exactly once, by the object that created it.
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  ~ScratchHome();

  // Absolute; valid as long as this object lives.
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ScratchHome(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
  // More exceptions in flight at destruction than here: the scenario failed.
  int uncaught_at_creation_ = std::uncaught_exceptions();
};

}  // namespace support
