#pragma once
// The game's icon, for the window and the desktop: two worms on a night-blue tile.

#include <cstdint>
#include <vector>

namespace quorvex {

// size x size pixels of red, green, blue and alpha, 8 bits each, rows from the top.
std::vector<std::uint8_t> icon_rgba(int size);

}  // namespace quorvex
