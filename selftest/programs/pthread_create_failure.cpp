// A preloaded library that makes one call of pthread_create fail with EAGAIN,
// as a system at its thread limit does:
//
//   FAIL_PTHREAD_CREATE_AT     the number of the call that fails, from 1;
//                              unset or 0: none fails
//   PTHREAD_CREATE_CALLS_FILE  where to write, at exit, how many calls there
//                              were; a program without any (a child that
//                              inherited the variable) leaves it alone

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<long> calls{0};

long failing_call() {
  const char* text = std::getenv("FAIL_PTHREAD_CREATE_AT");
  return text == nullptr ? 0 : std::atol(text);
}

__attribute__((destructor)) void write_call_count() {
  const char* file = std::getenv("PTHREAD_CREATE_CALLS_FILE");
  if (file == nullptr || calls.load() == 0) return;
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string count = std::to_string(calls.load());
  (void)!::write(fd, count.data(), count.size());
  ::close(fd);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  static const auto next = reinterpret_cast<PthreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
  static const long fail_at = failing_call();
  if (++calls == fail_at) return EAGAIN;
  return next(thread, attributes, start, argument);
}
