#pragma once
// The game's two ways of turning a number into an integer.

#include <cstdint>
#include <string>

namespace quorvex {

// Nearest integer, a value exactly halfway going to the even neighbour; a result outside
// -32768..32767 ends the program with "Overflow". Every integer use of a game number goes
// through here: indices, bounds, coordinates, text rows and columns, colours.
std::int16_t to_int16(float v);

// The colour index a drawing operation paints with for a game number: to_int16 of it modulo
// 256, or -1 for the value -1, which stands for the current text colour. Ends the program
// with "Overflow" as to_int16 does.
int drawing_colour(float colour);

// The shortest decimal that reads back as the same single ("40", "0.1", "1e+10").
std::string number_text(float v);

// The largest whole number not above v, kept as a single.
float int_floor(float v);

}  // namespace quorvex
