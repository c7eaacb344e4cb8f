#pragma once
// A colour component as the VGA's DAC holds it, 6 bits (0 to 63), and the one way it becomes
// the 8 bits a picture file or a window wants: every host, file and tool goes through here,
// so that one screen gives the same pixels wherever it is shown or saved.

#include <cstdint>

namespace quorvex {

// round(v × 255 / 63): 0 stays black, 63 becomes full white, and no value lands on a tie
// (63 never divides v × 255 × 2 oddly), so adding half the divisor rounds exactly.
constexpr std::uint8_t to_8_bits(std::uint8_t six_bits) {
  return static_cast<std::uint8_t>((six_bits * 255 + 31) / 63);
}

}  // namespace quorvex
