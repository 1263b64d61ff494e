// SipHash with a configurable number of rounds, over a byte stream.
#pragma once

#include <cstdint>
#include <string_view>

namespace runner {

class SipHasher {
 public:
  // SipHash-c-d with the key (k0, k1).
  SipHasher(int c_rounds, int d_rounds, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  void write(std::string_view bytes);
  void write_u8(std::uint8_t value);
  void write_u64(std::uint64_t value);  // little-endian
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  int c_rounds_;
  int d_rounds_;
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // pending bytes, little-endian
  int tail_length_ = 0;
  std::uint64_t length_ = 0;
};

// SipHash-1-3 with both key words 0.
inline SipHasher siphash13() {
  return SipHasher(1, 3);
}

}  // namespace runner
