// One output stream's bytes, collected in chunks that never move.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace process {

// Anonymous memory in a mapping of its own: released, it goes back to the
// system at once, where memory from malloc may stay with the process.
class MappedBytes {
 public:
  // Throws std::bad_alloc when the system refuses the mapping.
  explicit MappedBytes(std::size_t size);
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&&) = delete;
  ~MappedBytes();

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_;
  std::size_t size_;
};

// A full chunk is followed by a larger one instead of being copied into it.
// At the end the chunks are copied once into a string of the exact size, each
// released as soon as it is copied, so the peak is the output plus one chunk.
class ChunkedBuffer {
 public:
  // Free space after the bytes kept so far. Throws std::bad_alloc when a new
  // chunk is needed and cannot be had.
  std::span<char> spare();
  void commit(std::size_t count);
  std::size_t size() const { return total_; }
  // Throws std::bad_alloc when the string cannot be had; the chunks are then
  // released all the same.
  std::string take();

 private:
  void add_chunk();

  std::vector<MappedBytes> chunks_;
  std::size_t filled_ = 0;  // bytes in the last chunk
  std::size_t total_ = 0;
};

}  // namespace process
