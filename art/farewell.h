#pragma once
// The text screen left behind when the game has ended, as a screen-image file.

#include <cstdint>
#include <vector>

namespace quorvex::art {

// The whole file: type byte 0xFD, segment 0xB800, offset 0, length 4,000, then 80 x 25 cells
// of character and attribute. Row 25 is left blank for the prompt.
std::vector<std::uint8_t> farewell_screen_image();

}  // namespace quorvex::art
