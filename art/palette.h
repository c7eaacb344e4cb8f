#pragma once
// A picture's 256 colours, built from named ramps so that each screen says what its entries
// are for.

#include <array>
#include <cstdint>
#include <initializer_list>

#include "platform/video_memory.h"

namespace quorvex::art {

constexpr Rgb666 rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// The colours between a and b, t from 0 (a) to 1 (b), rounded to the nearest 6-bit level.
Rgb666 mix(Rgb666 a, Rgb666 b, double t);

class Palette {
 public:
  Palette() = default;
  void set(int entry, Rgb666 colour) { entries_.at(static_cast<std::size_t>(entry)) = colour; }
  Rgb666 get(int entry) const { return entries_.at(static_cast<std::size_t>(entry)); }
  // count entries from first, running evenly through the stops (two or more).
  void ramp(int first, int count, std::initializer_list<Rgb666> stops);
  const std::array<Rgb666, 256>& entries() const { return entries_; }

 private:
  std::array<Rgb666, 256> entries_{};
};

}  // namespace quorvex::art
