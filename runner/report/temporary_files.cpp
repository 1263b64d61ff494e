#include "runner/report/temporary_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "runner/stop_handlers.hpp"

namespace runner {
namespace {

struct Entry {
  int directory;
  std::string name;
};

std::mutex record_mutex;

std::vector<Entry>& record() {
  static std::vector<Entry> entries;
  return entries;
}

void forget(int directory, const std::string& name) {
  auto& entries = record();
  std::erase_if(entries, [&](const Entry& entry) {
    return entry.directory == directory && entry.name == name;
  });
}

// Set once the record has been cleared at a stop: the process is ending, but
// other threads go on until it has, and must make no file that would outlive
// it.
bool closed = false;

void remove_all() noexcept {
  const std::lock_guard lock(record_mutex);
  for (const Entry& entry : record()) ::unlinkat(entry.directory, entry.name.c_str(), 0);
  record().clear();
  closed = true;
}

// In place before main, so that a stop at any moment of a run finds it.
[[maybe_unused]] const bool registered = (add_stop_handler(remove_all), true);

}  // namespace

UniqueFd create_temporary_file(int directory, const std::string& name,
                               const std::function<UniqueFd()>& create) {
  const std::lock_guard lock(record_mutex);
  if (closed) return UniqueFd();
  record().reserve(record().size() + 1);
  UniqueFd fd = create();
  if (fd) record().push_back(Entry{directory, name});
  return fd;
}

void remove_temporary_file(int directory, const std::string& name) noexcept {
  const std::lock_guard lock(record_mutex);
  ::unlinkat(directory, name.c_str(), 0);
  forget(directory, name);
}

int rename_temporary_file(int directory, const std::string& name, const std::string& final_name) {
  const std::lock_guard lock(record_mutex);
  if (::renameat(directory, name.c_str(), directory, final_name.c_str()) != 0) return errno;
  forget(directory, name);
  return 0;
}

}  // namespace runner
