/*
 * Steps a 24-bit generator and reseeds its upper 16 bits.
 */
#include "platform/random.h"

#include <bit>

namespace quorvex {

float RandomGenerator::next_random() {
  // Wrapping at 2^32 does no harm, since only the low 24 bits are kept.
  state_ = (state_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<float>(state_) / 16777216.0f;
}

void RandomGenerator::seed_random(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const auto w2 = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  const auto w3 = static_cast<std::uint32_t>(bits >> 48);
  state_ = (state_ & 0xFF) | ((w2 ^ w3) << 8);
}

}  // namespace quorvex
