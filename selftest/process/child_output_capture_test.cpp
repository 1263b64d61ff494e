// The capture of a child's output streams by process::run: every byte, in order,
// whatever the size, across the boundaries of the buffers it is read into.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

#include "process/environment.hpp"
#include "process/run.hpp"

namespace {

using process::Launch;
using process::Result;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// Bytes that never repeat in step with a buffer size, so a piece out of place
// or lost shows.
std::string random_bytes(std::size_t size) {
  std::mt19937 generator(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// `tee` copies its input to standard output and to standard error.
Result echo_on_both_streams(const std::string& input) {
  return process::run(Launch{.program = "tee",
                             .argv = {"tee", "/dev/stderr"},
                             .environment = process::current_environment(),
                             .search_path = true,
                             .input = input,
                             .time_limit = std::nullopt});
}

class ChildOutputCapture : public testing::TestWithParam<std::size_t> {};

TEST_P(ChildOutputCapture, BothStreamsHoldEveryByteInOrder) {
  const std::string input = random_bytes(GetParam());
  const Result output = echo_on_both_streams(input);
  ASSERT_TRUE(output.status.success());
  // EXPECT_TRUE, not EXPECT_EQ: a mismatch would print megabytes.
  EXPECT_EQ(output.out.size(), input.size());
  EXPECT_TRUE(output.out == input);
  EXPECT_EQ(output.err.size(), input.size());
  EXPECT_TRUE(output.err == input);
}

// Sizes around the first buffer (64 KiB), the end of the second (192 KiB), and
// past the point where the buffers stop growing (8 MiB each).
INSTANTIATE_TEST_SUITE_P(Sizes, ChildOutputCapture,
                         testing::Values(0, 1, 64 * kKiB - 1, 64 * kKiB, 64 * kKiB + 1, 192 * kKiB,
                                         192 * kKiB + 1, 20 * kMiB + 7));

}  // namespace
