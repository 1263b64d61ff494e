/*
 * Exercises the descriptor helpers against real pipes and a path that does not exist. Tests that
 * expect an error go through thrown_by, which turns the exception into a value, so that both its
 * code and the start of its text can be checked. Where a pipe is read to its end, the write end is
 * reset first or by the writing thread, since a reader meets the end only once no write end is
 * open.
 */
#include "runner/base/file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The error code and text of what `action` throws.
template <typename Action>
std::system_error thrown_by(Action action) {
  try {
    action();
  } catch (const std::system_error& error) {
    return error;
  }
  // Reached only when `action` threw nothing of this type. The code 0 returned below matches no
  // expected errc, so the caller's own comparisons fail as well.
  ADD_FAILURE() << "no std::system_error was thrown";
  return std::system_error(0, std::generic_category());
}

bool is_open(int fd) {
  // F_GETFD changes nothing and fails for a number that is not open.
  return ::fcntl(fd, F_GETFD) >= 0;
}

TEST(File, OpenFailureNamesTheActionAndThePath) {
  const std::system_error error =
      thrown_by([] { runner::open_file("/nonexistent/missing", O_RDONLY, 0, "failed to read"); });
  EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
  // system's own wording after it free.
  EXPECT_EQ(std::string(error.what()).rfind(R"(failed to read "/nonexistent/missing")", 0), 0u)
      << error.what();
}

TEST(File, WriteFailureNamesWhatWasWritten) {
  runner::Pipe pipe = runner::make_pipe();
  const std::system_error error =
      thrown_by([&] { runner::write_all(pipe.read_end.get(), "x", "failed to write the log"); });
  EXPECT_EQ(error.code(), std::errc::bad_file_descriptor);
  EXPECT_EQ(std::string(error.what()).rfind("failed to write the log", 0), 0u) << error.what();
}

TEST(File, LargeDataCrossesAPipeWhole) {
  // Far more than a pipe holds, so the writer has to block and go on many times; without a second
  // thread it would wait forever for a reader.
  std::string data(8 * 1024 * 1024 + 17, '\0');
  // The pattern repeats every 251 bytes, a prime, so a lost or swapped block of a power-of-two
  // size shows up.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  runner::Pipe pipe = runner::make_pipe();
  std::thread writer([&] {
    runner::write_all(pipe.write_end.get(), data);
    pipe.write_end.reset();
  });
  const std::string read = runner::read_all(pipe.read_end.get(), "read the pipe");
  writer.join();
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes, not megabytes of data.
  EXPECT_TRUE(read == data) << read.size() << " of " << data.size() << " bytes";
}

TEST(File, ReadAllStopsBeyondTheLimit) {
  runner::Pipe pipe = runner::make_pipe();
  runner::write_all(pipe.write_end.get(), std::string(100, 'a'));
  pipe.write_end.reset();
  const std::system_error error =
      thrown_by([&] { runner::read_all(pipe.read_end.get(), "read the description", 99); });
  EXPECT_EQ(error.code(), std::errc::file_too_large);
  EXPECT_EQ(std::string(error.what()).rfind("read the description", 0), 0u) << error.what();
}

TEST(File, PipeEndsAreCloseOnExec) {
  const runner::Pipe pipe = runner::make_pipe();
  EXPECT_EQ(::fcntl(pipe.read_end.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(::fcntl(pipe.write_end.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST(File, TheOwnerClosesItsDescriptorOnceAndMovesHandItOver) {
  runner::Pipe pipe = runner::make_pipe();
  const int fd = pipe.read_end.get();
  runner::UniqueFd moved(std::move(pipe.read_end));
  EXPECT_FALSE(pipe.read_end);
  EXPECT_EQ(moved.get(), fd);
  {
    const runner::UniqueFd last = std::move(moved);
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(File, AReportedCloseFailureNamesWhatWasClosed) {
  runner::Pipe pipe = runner::make_pipe();
  // A second owner of the same number: the reset below closes it first, so the close through
  // `stale` must fail.
  runner::UniqueFd stale(pipe.write_end.get());
  pipe.write_end.reset();
  const std::system_error error = thrown_by([&] { stale.close("failed to close the log"); });
  EXPECT_EQ(error.code(), std::errc::bad_file_descriptor);
  EXPECT_EQ(std::string(error.what()).rfind("failed to close the log", 0), 0u) << error.what();
  EXPECT_FALSE(stale);
}

TEST(File, PollUntilReportsAReadyDescriptor) {
  runner::Pipe pipe = runner::make_pipe();
  runner::write_all(pipe.write_end.get(), "x");
  std::array<pollfd, 1> fds{{{pipe.read_end.get(), POLLIN, 0}}};
  EXPECT_EQ(runner::poll_until(fds, std::nullopt), 1);
  EXPECT_NE(fds[0].revents & POLLIN, 0);
}

TEST(File, PollUntilReturnsNothingReadyOnceTheDeadlineHasPassed) {
  const runner::Pipe pipe = runner::make_pipe();
  std::array<pollfd, 1> fds{{{pipe.read_end.get(), POLLIN, 0}}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  EXPECT_EQ(runner::poll_until(fds, deadline), 0);
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

}  // namespace
