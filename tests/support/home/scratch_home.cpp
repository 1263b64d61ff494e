/*
 * Claims a new directory through the record of live homes, so that a stopped run can still remove
 * it, and settles its fate when the owner's scope ends. Creation makes the base absolute, then
 * tries suffixes until one names no existing entry. The destructor compares exception counts to
 * choose between keeping the home and removing it.
 */
#include "tests/support/home/scratch_home.hpp"

#include <cerrno>
#include <iostream>
#include <random>
#include <system_error>

#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "tests/support/live/live_homes.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Fixed once here: a later change of working directory cannot redirect the removal.
fs::path absolute_base(const fs::path& base) {
  if (base.is_absolute()) return base;
  std::error_code error;
  fs::path working_directory = fs::current_path(error);
  if (error) runner::throw_os_error(error.value(), "failed to read the current working directory");
  return working_directory / base;
}

}  // namespace

ScratchHome ScratchHome::create_in(const fs::path& base,
                                   const std::function<std::string()>& next_suffix,
                                   FailedHomes failed_homes) {
  const fs::path directory = absolute_base(base);
  for (unsigned attempt = 0; attempt < kMaxAttempts; ++attempt) {
    fs::path candidate = directory / (std::string(kNamePrefix) + next_suffix());
    const int error = create_live_home(candidate);
    if (error == 0) return ScratchHome(std::move(candidate), std::move(failed_homes));
    // Only a taken name is worth another suffix; any other error, such as ECANCELED during a stop,
    // ends the attempts.
    if (error != EEXIST) {
      runner::throw_os_error(
          error, "failed to create directory " + runner::quote_literal(candidate.native()));
    }
  }
  runner::throw_os_error(
      EEXIST, "too many temporary files exist in " + runner::quote_literal(directory.native()));
}

std::string ScratchHome::random_suffix() {
  thread_local std::mt19937 generator{std::random_device{}()};
  // Both bounds are inclusive: 62 characters give indices 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(kRandomLength, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

ScratchHome::~ScratchHome() {
  // A home created during unwinding starts at 1, so only a count of 2 or more means failure.
  if (std::uncaught_exceptions() > uncaught_at_creation_ && failed_homes_.keep) {
    std::cout << kept_home_note(keep_failed_home(path_, failed_homes_.destination)) << std::endl;
    return;
  }
  remove_live_home(path_);
}

}  // namespace support
