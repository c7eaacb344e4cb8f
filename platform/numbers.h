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

}  // namespace quorvex
