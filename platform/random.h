#pragma once
// The 24-bit linear congruential generator and its reseeding from a clock reading.

#include <cstdint>

namespace quorvex {

class RandomGenerator {
 public:
  static constexpr std::uint32_t start_state = 0x050000;

  // Advances one step and returns the new state / 2^24: 0 up to 1 - 2^-24, exact as a single.
  float next_random();

  // Replaces bits 8 to 23 with (w2 XOR w3) of x's IEEE 754 bits, w3 being the top 16-bit word;
  // the low byte stays and no step is taken.
  void seed_random(double x);

  std::uint32_t state() const { return state_; }
  void set_state(std::uint32_t s) { state_ = s & 0xFFFFFF; }

 private:
  std::uint32_t state_ = start_state;
};

}  // namespace quorvex
