#pragma once
// The game's two ways of turning a number into an integer.

#include <cstdint>

namespace quorvex {

// Nearest integer, a value exactly halfway going to the even neighbour; a result outside
// -32768..32767 ends the program with "Overflow". Every integer use of a game number goes
// through here: indices, bounds, coordinates, text rows and columns, colours.
std::int16_t to_int16(float v);

// The largest whole number not above v, kept as a single.
float int_floor(float v);

// Nearest integer, ties to even, with no range check: for the offsets and values that the
// screen takes modulo a power of two. NaN and values beyond +-2^31 give 0.
std::int32_t round_to_int32(double v);

}  // namespace quorvex
