#include "process/chunked_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace process {
namespace {

constexpr std::size_t kFirstChunk = 64 * 1024;  // what a pipe holds
constexpr std::size_t kLargestChunk = 8 * 1024 * 1024;

// Asks for huge pages on the whole pages of [data, data + size). The first
// touch of fresh memory costs a page fault per page, and for hundreds of
// megabytes those faults cost more than the copying. Advice only: without
// transparent huge pages nothing changes.
void advise_huge_pages(char* data, std::size_t size) {
  constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  if (size < kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + size) / page * page;
  if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

MappedBytes::MappedBytes(std::size_t size)
    : data_(static_cast<char*>(
          ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))),
      size_(size) {
  if (data_ == MAP_FAILED) throw std::bad_alloc();
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedBytes::~MappedBytes() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

std::span<char> ChunkedBuffer::spare() {
  if (chunks_.empty() || filled_ == chunks_.back().size()) add_chunk();
  return {chunks_.back().data() + filled_, chunks_.back().size() - filled_};
}

void ChunkedBuffer::commit(std::size_t count) {
  filled_ += count;
  total_ += count;
}

std::string ChunkedBuffer::take() {
  std::vector<MappedBytes> chunks = std::move(chunks_);
  chunks_.clear();
  std::string bytes;
  bytes.reserve(total_);
  advise_huge_pages(bytes.data(), total_);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const MappedBytes chunk = std::move(chunks[i]);
    bytes.append(chunk.data(), i + 1 == chunks.size() ? filled_ : chunk.size());
  }
  return bytes;
}

void ChunkedBuffer::add_chunk() {
  const std::size_t size =
      chunks_.empty() ? kFirstChunk : std::min(chunks_.back().size() * 2, kLargestChunk);
  chunks_.reserve(chunks_.size() + 1);
  MappedBytes chunk(size);
  advise_huge_pages(chunk.data(), size);
  chunks_.push_back(std::move(chunk));
  filled_ = 0;
}

}  // namespace process
