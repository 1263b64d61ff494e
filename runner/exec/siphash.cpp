/*
 * Bytes gather in a 64-bit tail, and each full tail is mixed into the four state words. Finishing
 * mixes in what is left together with the length, on a copy, so a hasher can take more bytes
 * afterwards.
 */
#include "runner/exec/siphash.hpp"

#include <bit>

namespace runner {
namespace {

struct State {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

}  // namespace

SipHasher::SipHasher(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1)
    : c_rounds_(c_rounds),
      d_rounds_(d_rounds),
      v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher::compress(std::uint64_t block) {
  // Holds references, so the rounds see the xor into v3_ made after this line and change the
  // hasher's own words.
  State s{v0_, v1_, v2_, v3_};
  v3_ ^= block;
  for (int i = 0; i < c_rounds_; ++i) s.round();
  v0_ ^= block;
}

void SipHasher::write_u8(std::uint8_t value) {
  // The first byte takes the lowest bits: with two bytes pending, the next lands in bits 16 to 23.
  tail_ |= static_cast<std::uint64_t>(value) << (8 * tail_length_);
  ++length_;
  if (++tail_length_ == 8) {
    compress(tail_);
    tail_ = 0;
    tail_length_ = 0;
  }
}

void SipHasher::write(std::string_view bytes) {
  for (const char c : bytes) write_u8(static_cast<std::uint8_t>(c));
}

void SipHasher::write_u64(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) write_u8(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t SipHasher::finish() const {
  SipHasher copy = *this;
  // At most 7 bytes are pending, which leaves the top byte free for the length modulo 256: after
  // 258 bytes it holds 2.
  const std::uint64_t block = copy.tail_ | ((copy.length_ & 0xFF) << 56);
  copy.compress(block);
  State s{copy.v0_, copy.v1_, copy.v2_, copy.v3_};
  copy.v2_ ^= 0xFF;
  for (int i = 0; i < copy.d_rounds_; ++i) s.round();
  return copy.v0_ ^ copy.v1_ ^ copy.v2_ ^ copy.v3_;
}

}  // namespace runner
