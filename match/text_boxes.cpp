/*
 * Frames are built as strings, one per row, and print_box places them from the top down, leaving
 * the colour to its caller.
 */
#include "match/text_boxes.h"

#include "platform/numbers.h"
#include "platform/text_cells.h"

namespace quorvex {

namespace {

constexpr char full_block = static_cast<char>(219);
constexpr char upper_half = static_cast<char>(223);
constexpr char lower_half = static_cast<char>(220);

std::string box_row(char inside_char, int inside) {
  // Filled whole first, then both ends are overwritten, so an inside of 0 still gives the two
  // frame blocks.
  std::string row(static_cast<std::size_t>(inside) + 2, inside_char);
  row.front() = full_block;
  row.back() = full_block;
  return row;
}

}  // namespace

std::string box_top(int inside) { return box_row(upper_half, inside); }
std::string box_side(int inside) { return box_row(' ', inside); }
std::string box_bottom(int inside) { return box_row(lower_half, inside); }

void print_box(TextCells& text, const TextBox& box, float side_rows) {
  const auto top = static_cast<float>(box.row);
  text.locate(box.row, box.column);
  text.print_line(box_top(box.inside));
  for (float i = 1; i <= side_rows; i += 1) {
    text.locate(to_int16(top + i), box.column);
    text.print_line(box_side(box.inside));
  }
  // For row 14 and side_rows 2 the sides land on 15 and 16, the bottom on 17.
  text.locate(to_int16(top + 1 + side_rows), box.column);
  text.print_line(box_bottom(box.inside));
}

}  // namespace quorvex
