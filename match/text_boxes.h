#pragma once
// Boxes of block characters printed as text rows on the 40-column grid: the match's crash and
// game-over boxes and the menus' boxes are all made of these rows.

#include <string>

namespace quorvex {

class TextCells;

// Character 219 (full block), `inside` characters 223 (upper half block), character 219.
std::string box_top(int inside);
// Character 219, `inside` spaces, character 219.
std::string box_side(int inside);
// Character 219, `inside` characters 220 (lower half block), character 219.
std::string box_bottom(int inside);

// Where a box stands: its top row, its left column (counted from 1) and its width inside the
// two full blocks of its frame.
struct TextBox {
  int row;
  int column;
  int inside;
};

// The main menu's box. The game-over box stands in its place, one side row shorter.
inline constexpr TextBox main_menu_box{14, 12, 15};

// The box's top row, side_rows side rows below it and its bottom row, each printed with
// print_line in the current text colour. side_rows is a game number: the level menu has one
// side row per level, and a row is placed at box.row + i through to_int16, as the menu counts.
void print_box(TextCells& text, const TextBox& box, float side_rows);

}  // namespace quorvex
