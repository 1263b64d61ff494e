/*
 * Splits the zero-separated command line that Linux keeps in /proc into strings.
 */
#include "runner/process_arguments.hpp"

#include <fstream>
#include <iterator>

namespace runner {

std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // Without a closing zero byte, `end` is npos and substr stops at the end of `bytes`.
    const std::size_t end = bytes.find('\0', start);
    arguments.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace runner
