#pragma once
// Where the menus stand on the 40-column grid of the graphics screen, in which colours, and
// what a level table must be for the level menu to show it. The menus draw from here and
// quorvex-tool levels --check judges level tables by the same rules.

#include <cstddef>
#include <string>
#include <string_view>

#include "match/text_boxes.h"

namespace quorvex::menu {

constexpr int text_rows = 25;

// Palette indices passed to set_text_colour.
constexpr int main_box_colour = 220;
constexpr int level_box_colour = 143;
constexpr int highlight_colour = 222;
constexpr int item_colour = 246;

// The main menu's box: top row 14, side rows 15 to 17, bottom row 18, from column 12; its
// items on rows 15 to 17. The game-over box stands in its place.
constexpr TextBox main_box = main_menu_box;
constexpr int main_box_row = main_box.row;
constexpr int main_box_column = main_box.column;
constexpr int main_box_inside = main_box.inside;
constexpr int main_box_sides = 3;

// The level menu's box: top row 11, one side row per level from row 12, then the bottom row,
// from column 7, 25 cells inside; title i on row 11 + i.
constexpr TextBox level_box{11, 7, 25};
constexpr int level_box_row = level_box.row;
constexpr int level_box_column = level_box.column;
constexpr int level_box_inside = level_box.inside;

// The boxes are rows of block characters, as the match's boxes are.
using quorvex::box_bottom;
using quorvex::box_side;
using quorvex::box_top;
using quorvex::print_box;
using quorvex::TextBox;

// The column of an item or title of `length` characters: 20 - length / 2 as a game number,
// rounded with to_int16 (ties to even), so both 13 and 11 characters start in column 14.
int item_column(std::size_t length);

// The row of the level box's bottom row for a table of N levels (through to_int16).
int level_box_bottom_row(float level_count);

// The level menu can list a table only when N is a whole number of 1 or more: with N below
// 1 it has no row to offer, with a fraction its selection would pass the last row.
bool level_count_playable(float level_count);

// Whether the level box, printed row after row, reaches row 24: the new row after a print
// there scrolls rows 1 to 24 up (12 levels or more).
bool level_menu_scrolls(float level_count);

// Whether the level box's bottom row is on the screen at all (13 levels or fewer); below it
// locate ends the game with "Illegal function call".
bool level_menu_fits(float level_count);

// Whether a title stays between the level box's sides (25 characters or fewer).
bool title_inside_level_box(std::size_t length);

// Whether a title has a column on the screen at all (38 characters or fewer); a longer one
// ends the game with "Illegal function call" from locate.
bool title_placeable(std::size_t length);

}  // namespace quorvex::menu
