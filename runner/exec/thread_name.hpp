// The name the runner gives to the thread of a test, as the failure text
// shows it. Linux keeps only 15 bytes of a thread's system name, so the full
// name is kept here.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Names the calling thread: the full name for failure texts, and the system
// name cut to 15 bytes.
void set_current_thread_name(std::string_view name);

// The calling thread's name: the name given above, else "main" on the
// process's main thread, else "<unnamed>".
std::string current_thread_name();

// The operating system's identifier of the calling thread.
long current_thread_id();

}  // namespace runner
