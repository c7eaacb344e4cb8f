/*
 * Blends 6-bit colours and fills runs of palette entries with the blends, refusing runs outside
 * the 256 entries.
 */
#include "art/palette.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace quorvex::art {

Rgb666 mix(Rgb666 a, Rgb666 b, double t) {
  const auto one = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return rgb(one(a.red, b.red), one(a.green, b.green), one(a.blue, b.blue));
}

void Palette::ramp(int first, int count, std::initializer_list<Rgb666> stops) {
  const std::vector<Rgb666> s(stops);
  if (s.size() < 2 || count < 1 || first < 0 || first + count > 256) {
    throw std::invalid_argument("palette ramp out of range");
  }
  for (int i = 0; i < count; ++i) {
    const double pos = count == 1 ? 0.0 : double(i) * double(s.size() - 1) / (count - 1);
    // Holding k back lets the last entry reach the last stop: with 12 entries and 3 stops, i = 11
    // gives pos 2, k = 1 and t = 1.
    const std::size_t k = std::min(static_cast<std::size_t>(pos), s.size() - 2);
    set(first + i, mix(s[k], s[k + 1], pos - double(k)));
  }
}

}  // namespace quorvex::art
