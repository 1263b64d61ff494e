#include "runner/exec/print_capture.hpp"

#include <unistd.h>

#include <atomic>
#include <iostream>
#include <streambuf>

#include "runner/base/file.hpp"

namespace runner {
namespace {

thread_local std::shared_ptr<CaptureBuffer> tl_capture;
std::atomic<bool> inherit_capture{false};

// An unbuffered stream buffer: every write lands at once in the writing
// thread's capture, or on the file descriptor when the thread has none.
// Having no put area, it keeps no state shared between threads.
class RoutingStreambuf final : public std::streambuf {
 public:
  explicit RoutingStreambuf(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return route(std::string_view(s, static_cast<std::size_t>(n))) ? n : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return route(std::string_view(&ch, 1)) ? c : traits_type::eof();
  }

 private:
  bool route(std::string_view bytes) {
    if (tl_capture) {
      tl_capture->append(bytes);
      return true;
    }
    try {
      write_all(fd_, bytes);
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  int fd_;
};

}  // namespace

std::shared_ptr<CaptureBuffer> current_capture() {
  return tl_capture;
}

void set_current_capture(std::shared_ptr<CaptureBuffer> capture) {
  tl_capture = std::move(capture);
}

void install_print_redirection() {
  // Never destroyed: abandoned test threads may still print at exit.
  static auto* const out = new RoutingStreambuf(STDOUT_FILENO);
  static auto* const err = new RoutingStreambuf(STDERR_FILENO);
  static const bool installed = [] {
    std::cout.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
    return true;
  }();
  (void)installed;
}

void set_capture_inheritance(bool on) {
  inherit_capture.store(on);
}
bool capture_inheritance() {
  return inherit_capture.load();
}

}  // namespace runner
