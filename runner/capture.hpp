// Threads that a test body starts and whose output and failures belong to
// the test.
//
// The body's print operations are std::cout, std::cerr and std::clog: the
// runner captures their writes per thread. C stdio and raw descriptor writes
// are not captured.
#pragma once

#include <memory>
#include <thread>
#include <utility>

namespace runner {
namespace detail {

// What a thread started through `spawn` takes over from the thread that
// started it; only the runner sees inside.
struct SpawnTies;

std::shared_ptr<SpawnTies> current_spawn_ties();
void enter_spawned_thread(std::shared_ptr<SpawnTies> ties);

// Called while handling what escaped a spawned thread's function: fails the
// test the thread works for. Outside a test, and for a thread's own end
// (pthread_exit, cancellation), the exception goes on.
void contain_spawned_failure();

}  // namespace detail

// Starts a thread that shares the starting thread's capture, so that what it
// prints lands in the same test's output, and whose failure fails that test
// instead of ending the program.
template <class F>
std::thread spawn(F&& function) {
  return std::thread(
      [ties = detail::current_spawn_ties(), function = std::forward<F>(function)]() mutable {
        detail::enter_spawned_thread(std::move(ties));
        try {
          function();
        } catch (...) {
          detail::contain_spawned_failure();
        }
      });
}

}  // namespace runner
