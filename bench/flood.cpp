// A tool that floods both output streams: FLOOD_MIB MiB (default 256) to
// standard output and as much to standard error, each from a thread of its
// own, in 1 MiB writes of a repeating pattern. It never reads its input.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

void flood(int fd, std::size_t mib) {
  std::string chunk(kMiB, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
  for (std::size_t written = 0; written < mib; ++written) {
    std::size_t done = 0;
    while (done < chunk.size()) {
      const ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
      if (n <= 0) std::_Exit(1);
      done += static_cast<std::size_t>(n);
    }
  }
}

}  // namespace

int main() {
  const char* text = std::getenv("FLOOD_MIB");
  const std::size_t mib = text != nullptr ? std::strtoull(text, nullptr, 10) : 256;
  std::thread errors(flood, STDERR_FILENO, mib);
  flood(STDOUT_FILENO, mib);
  errors.join();
}
