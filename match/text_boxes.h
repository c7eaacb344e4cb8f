#pragma once
// Boxes of block characters printed as text rows on the 40-column grid: the match's crash and
// game-over boxes and the menus' boxes are all made of these rows.

#include <string>

namespace quorvex {

// Character 219 (full block), `inside` characters 223 (upper half block), character 219.
std::string box_top(int inside);
// Character 219, `inside` spaces, character 219.
std::string box_side(int inside);
// Character 219, `inside` characters 220 (lower half block), character 219.
std::string box_bottom(int inside);

}  // namespace quorvex
