// The files that exist only while a run writes its reports: the hidden copy of
// a document before it takes its name, and the lock files. Each is recorded
// here from its creation, and whatever the record holds when the run stops
// (a signal, a fatal stop, std::terminate, --fail-fast) is removed by a stop
// handler registered before main, so that no end leaves one behind.
#pragma once

#include <functional>
#include <string>

#include "runner/base/file.hpp"

namespace runner {

// Calls `create`, which makes the file `name` in the open `directory` and
// returns its descriptor (an empty one when it made none), and records the
// file in the same step, so that a stop at any moment finds it either not
// made or recorded. `create` must not block, and is not called once the
// stop handlers have run (the process is ending). `directory` must stay open until
// the name is forgotten (by either call below).
UniqueFd create_temporary_file(int directory, const std::string& name,
                               const std::function<UniqueFd()>& create);

// Removes the file and forgets it.
void remove_temporary_file(int directory, const std::string& name) noexcept;

// Gives the file its final name and forgets it, as one step against a stop:
// the stop handler sees the file either recorded or renamed. Returns 0 or the
// error number of renameat(2).
int rename_temporary_file(int directory, const std::string& name, const std::string& final_name);

}  // namespace runner
