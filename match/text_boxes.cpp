#include "match/text_boxes.h"

namespace quorvex {

namespace {

constexpr char full_block = static_cast<char>(219);
constexpr char upper_half = static_cast<char>(223);
constexpr char lower_half = static_cast<char>(220);

std::string box_row(char inside_char, int inside) {
  std::string row(static_cast<std::size_t>(inside) + 2, inside_char);
  row.front() = full_block;
  row.back() = full_block;
  return row;
}

}  // namespace

std::string box_top(int inside) { return box_row(upper_half, inside); }
std::string box_side(int inside) { return box_row(' ', inside); }
std::string box_bottom(int inside) { return box_row(lower_half, inside); }

}  // namespace quorvex
