// A program whose tests act on the place its report files go, for the
// end-to-end tests of those files: a test that changes the working directory,
// one that removes a directory, and one that fills its output and waits to be
// stopped. Each acts only when its variable is set.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "runner/fail.hpp"
#include "runner/registry.hpp"
#include "runner/run_registry.hpp"
#include "runner/test.hpp"

namespace {

QOR_TEST(changes_directory) {
  if (::chdir("/") != 0) runner::fail("chdir failed");
}

// Removes the directory REMOVED_DIRECTORY names, with what it holds.
QOR_TEST(removes_directory) {
  if (const char* path = std::getenv("REMOVED_DIRECTORY")) std::filesystem::remove_all(path);
}

// Prints PRINTED_BYTES bytes, says so in the file WAITING_MARK names, then
// waits for a stop signal.
QOR_TEST(prints_then_waits) {
  if (const char* bytes = std::getenv("PRINTED_BYTES")) {
    std::cout << std::string(std::stoul(bytes), 'x') << '\n' << std::flush;
  }
  if (const char* path = std::getenv("WAITING_MARK")) {
    ::close(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

QOR_TEST(passes) {}

constexpr std::array registry{
    changes_directory_entry,
    passes_entry,
    prints_then_waits_entry,
    removes_directory_entry,
};

}  // namespace

int main() {
  runner::run_registry(registry);
}
