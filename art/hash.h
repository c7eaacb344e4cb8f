#pragma once
// A small integer hash for the pictures' scattered details (stars, islands, a maze): the same
// numbers on every build and machine, unlike a library's random engine.

#include <cstdint>

namespace quorvex::art {

constexpr std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace quorvex::art
