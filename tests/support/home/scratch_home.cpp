#include "tests/support/home/scratch_home.hpp"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <random>
#include <system_error>

#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "tests/support/home/kept_home.hpp"
#include "tests/support/live/live_homes.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

fs::path absolute_base(const fs::path& base) {
  if (base.is_absolute()) return base;
  std::error_code error;
  fs::path working_directory = fs::current_path(error);
  if (error) runner::throw_os_error(error.value(), "failed to read the current working directory");
  return working_directory / base;
}

// The directory for temporary files: the first of the usual variables that
// is set and not empty, else /tmp. A test engine's own directory for the
// test comes first. Its existence is not
// checked here: creating the home in it reports a missing one with the path
// tried.
fs::path temporary_directory() {
  for (const char* variable : {"TEST_TMPDIR", "TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

}  // namespace

ScratchHome ScratchHome::create() {
  return create_in(temporary_directory(), random_suffix);
}

ScratchHome ScratchHome::create_in(const fs::path& base,
                                   const std::function<std::string()>& next_suffix) {
  const fs::path directory = absolute_base(base);
  for (unsigned attempt = 0; attempt < kMaxAttempts; ++attempt) {
    fs::path candidate = directory / (std::string(kNamePrefix) + next_suffix());
    const int error = create_live_home(candidate);
    if (error == 0) return ScratchHome(std::move(candidate));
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
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(kRandomLength, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

ScratchHome::~ScratchHome() {
  if (std::uncaught_exceptions() > uncaught_at_creation_ && keep_failed_homes()) {
    std::cout << kept_home_note(keep_failed_home(path_)) << std::endl;
    return;
  }
  remove_live_home(path_);
}

}  // namespace support
