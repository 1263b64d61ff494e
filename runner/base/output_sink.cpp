/*
 * Hands each write straight to write_all, with no buffer between.
 */
#include "runner/base/output_sink.hpp"

#include "runner/base/file.hpp"

namespace runner {

void FdSink::write(std::string_view bytes) {
  write_all(fd_, bytes);
}

}  // namespace runner
