#include "players/field.h"

namespace quorvex::players {

namespace {

// A row and a cell of padding beyond the last row: a step down from row 199 or right from
// (319, 199) lands there, and nothing may be entered there.
constexpr int kPadding = Field::width + 1;

}  // namespace

std::array<Field::Step, 8> Field::make_steps() {
  std::array<Step, 8> t{};
  for (int h = 1; h <= 8; ++h) {
    float fx = 0, fy = 0;
    heading_step(static_cast<Heading>(h), fx, fy);
    const int sx = static_cast<int>(fx), sy = static_cast<int>(fy);
    t[static_cast<std::size_t>(h - 1)] = {sx, sy, sy * width + sx};
  }
  return t;
}

Field::Field() : set_(cells, 0), entry_(cells + kPadding, 0) {}

void Field::update_entry(int x, int y) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  std::uint8_t mask = 0;
  for (int h = 1; h <= 8; ++h) {
    if (!crashes(x, y, static_cast<Heading>(h))) mask |= static_cast<std::uint8_t>(1 << (h - 1));
  }
  entry_[static_cast<std::size_t>(index(x, y))] = mask;
}

void Field::load(const std::uint8_t* graphics) {
  for (int i = 0; i < cells; ++i) set_[static_cast<std::size_t>(i)] = graphics[i] != 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) update_entry(x, y);
  }
}

void Field::set(int x, int y, bool on) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  set_[static_cast<std::size_t>(index(x, y))] = on ? 1 : 0;
  // The pixel tests of a head read it and its four neighbours, so those five heads change.
  update_entry(x, y);
  update_entry(x - 1, y);
  update_entry(x + 1, y);
  update_entry(x, y - 1);
  update_entry(x, y + 1);
}

}  // namespace quorvex::players
