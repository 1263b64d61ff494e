// A fresh, empty directory inside a temporary directory that serves as the
// tool's home for one scenario, deleted with its contents at the end (one
// that cannot be is named on standard error); kept instead when the scenario
// fails and failed homes are kept (and moved where a test engine keeps it,
// when one asks: kept_home.hpp).
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tests/support/home/kept_home.hpp"

namespace support {

class ScratchHome {
 public:
  static constexpr std::string_view kNamePrefix = ".tmp";
  static constexpr std::size_t kRandomLength = 6;
  static constexpr unsigned kMaxAttempts = 1u << 16;

  // Creates ".tmp" plus six characters directly inside `base` (joined onto
  // the working directory when relative), taking the characters of each
  // attempt from `next_suffix`. When its owner's scope ends by an exception,
  // the home is kept or removed as `failed_homes` says. Throws
  // std::system_error, naming the path tried.
  static ScratchHome create_in(const std::filesystem::path& base,
                               const std::function<std::string()>& next_suffix = random_suffix,
                               FailedHomes failed_homes = {});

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
  ScratchHome(std::filesystem::path path, FailedHomes failed_homes)
      : path_(std::move(path)), failed_homes_(std::move(failed_homes)) {}

  std::filesystem::path path_;
  FailedHomes failed_homes_;
  // More exceptions in flight at destruction than here: the scenario failed.
  int uncaught_at_creation_ = std::uncaught_exceptions();
};

}  // namespace support
