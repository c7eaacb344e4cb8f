#include "flow/menu_layout.h"

#include <cmath>

#include "platform/numbers.h"

namespace quorvex::menu {

int item_column(std::size_t length) { return to_int16(20 - static_cast<float>(length) / 2); }

int level_box_bottom_row(float level_count) {
  return to_int16(static_cast<float>(level_box_row + 1) + level_count);
}

bool level_count_playable(float level_count) {
  return level_count >= 1 && std::floor(level_count) == level_count;
}

namespace {

// Counts whose bottom row to_int16 can work out without ending the program.
bool near_the_screen(float level_count) {
  return level_count > -static_cast<float>(text_rows) &&
         level_count < static_cast<float>(text_rows);
}

}  // namespace

bool level_menu_scrolls(float level_count) {
  if (!near_the_screen(level_count)) return level_count > 0;
  return level_box_bottom_row(level_count) >= text_rows - 1;
}

bool level_menu_fits(float level_count) {
  return near_the_screen(level_count) && level_box_bottom_row(level_count) <= text_rows;
}

bool title_inside_level_box(std::size_t length) {
  if (length > static_cast<std::size_t>(level_box_inside)) return false;
  const int first = item_column(length);
  return first > level_box_column &&
         first + static_cast<int>(length) - 1 < level_box_column + level_box_inside + 1;
}

bool title_placeable(std::size_t length) {
  // Beyond 40 characters the column is below 1 anyway; the cut keeps to_int16 in range.
  return length <= 40 && item_column(length) >= 1;
}

}  // namespace quorvex::menu
