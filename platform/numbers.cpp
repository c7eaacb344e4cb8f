#include "platform/numbers.h"

#include <cmath>

#include "platform/conversions.h"

#include "platform/fatal_error.h"

namespace quorvex {

std::int16_t to_int16(float v) {
  // nearbyint rounds in the current rounding mode, which is round-half-to-even unless
  // someone changed it; the game never does.
  const double r = std::nearbyint(static_cast<double>(v));
  if (!(r >= -32768.0 && r <= 32767.0)) fatal_error("Overflow");
  return static_cast<std::int16_t>(r);
}

int drawing_colour(float colour) {
  const int c = to_int16(colour);
  return c == -1 ? -1 : c & 0xFF;
}

std::string number_text(float v) { return shortest_text(v); }

float int_floor(float v) { return std::floor(v); }

}  // namespace quorvex
