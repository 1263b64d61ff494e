// The floor of a runner's cost per test: for each of COUNT tests, create a
// thread with a 2 MiB stack that runs an empty body, keep IN_FLIGHT of them
// running at once, join the oldest, and write one result line to standard
// output with one write.
//
// Usage: thread_floor COUNT IN_FLIGHT

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

constexpr std::size_t kStackSize = 2 * 1024 * 1024;

void* empty_body(void*) {
  return nullptr;
}

void join_and_report(pthread_t thread, unsigned long index) {
  pthread_join(thread, nullptr);
  char line[64];
  const int length = std::snprintf(line, sizeof line, "test trivial_%05lu ... ok\n", index);
  if (::write(STDOUT_FILENO, line, static_cast<std::size_t>(length)) != length) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const unsigned long count = std::strtoul(argv[1], nullptr, 10);
  const unsigned long in_flight = std::strtoul(argv[2], nullptr, 10);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackSize);
  std::deque<std::pair<pthread_t, unsigned long>> running;
  for (unsigned long i = 0; i < count; ++i) {
    if (running.size() == in_flight) {
      join_and_report(running.front().first, running.front().second);
      running.pop_front();
    }
    pthread_t thread;
    if (pthread_create(&thread, &attributes, empty_body, nullptr) != 0) return 1;
    running.emplace_back(thread, i);
  }
  for (const auto& [thread, index] : running) join_and_report(thread, index);
  pthread_attr_destroy(&attributes);
}
