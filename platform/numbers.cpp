#include "platform/numbers.h"

#include <charconv>
#include <cmath>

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

std::string number_text(float v) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

float int_floor(float v) { return std::floor(v); }

}  // namespace quorvex
