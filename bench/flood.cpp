// A tool that floods both output streams: FLOOD_MIB MiB (default 256) to
// standard output and as much to standard error, each from a thread of its
// own, in 1 MiB writes of a repeating pattern, then FLOOD_ANSWER (if set) to
// standard output, so that the same flood can end in a passing answer. It
// never reads its input.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "runner/base/file.hpp"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

void write_all(int fd, std::string_view bytes) {
  try {
    runner::write_all(fd, bytes);
  } catch (const std::system_error&) {
    std::_Exit(1);
  }
}

void flood(int fd, std::size_t mib) {
  std::string chunk(kMiB, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
  for (std::size_t written = 0; written < mib; ++written) write_all(fd, chunk);
}

}  // namespace

int main() {
  const char* text = std::getenv("FLOOD_MIB");
  const std::size_t mib = text != nullptr ? std::strtoull(text, nullptr, 10) : 256;
  std::thread errors(flood, STDERR_FILENO, mib);
  flood(STDOUT_FILENO, mib);
  if (const char* answer = std::getenv("FLOOD_ANSWER")) write_all(STDOUT_FILENO, answer);
  errors.join();
}
