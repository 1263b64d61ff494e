#include "runner/exec/backtrace.hpp"

#include <boost/stacktrace.hpp>
#include <cstdio>
#include <vector>

namespace runner {
namespace {

struct Frame {
  const void* address;
  std::string name;
  std::string file;
  std::size_t line;
};

// The debug information joins a file's path to its compilation directory,
// which the build records as ".".
std::string without_dot_directory(std::string path) {
  return path.rfind("./", 0) == 0 ? path.substr(2) : path;
}

// A return address points just past its call, which after a call to a
// [[noreturn]] function is already the next function: name the call itself.
Frame describe(const boost::stacktrace::frame& frame) {
  const boost::stacktrace::frame call(static_cast<const char*>(frame.address()) - 1);
  return {frame.address(), call.name(), without_dot_directory(call.source_file()),
          call.source_line()};
}

bool is_runner_frame(const Frame& frame) {
  return frame.name.rfind("runner::", 0) == 0;
}

// The frames of the code under test: past the runner's innermost frames (and
// the trace library's own before them), up to the runner's next frame.
std::vector<Frame> frames_under_test(const std::vector<Frame>& frames) {
  auto begin = frames.begin();
  while (begin != frames.end() && !is_runner_frame(*begin)) ++begin;
  while (begin != frames.end() && is_runner_frame(*begin)) ++begin;
  auto end = begin;
  while (end != frames.end() && !is_runner_frame(*end)) ++end;
  return {begin, end};
}

std::string render(const Frame& frame, std::size_t index, BacktraceStyle style) {
  std::string text = "  " + std::to_string(index) + ": ";
  if (style == BacktraceStyle::Full) {
    char address[32];
    std::snprintf(address, sizeof address, "%p - ", frame.address);
    text += address;
  }
  text += frame.name.empty() ? "<unknown>" : frame.name;
  if (!frame.file.empty()) {
    text += "\n             at " + frame.file + ":" + std::to_string(frame.line);
  }
  return text + '\n';
}

}  // namespace

std::string capture_backtrace(BacktraceStyle style) {
  std::vector<Frame> frames;
  for (const auto& frame : boost::stacktrace::stacktrace()) frames.push_back(describe(frame));
  if (style == BacktraceStyle::Short) frames = frames_under_test(frames);

  std::string text = "stack backtrace:\n";
  for (std::size_t i = 0; i < frames.size(); ++i) text += render(frames[i], i, style);
  if (style == BacktraceStyle::Short) {
    text +=
        "note: Some details are omitted, run with `QOR_BACKTRACE=full` for a verbose "
        "backtrace.\n";
  }
  return text;
}

}  // namespace runner
