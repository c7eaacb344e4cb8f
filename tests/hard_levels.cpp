#include "hard_levels.h"

#include <algorithm>
#include <utility>

namespace quorvex::testing {

namespace {

constexpr int kWidth = 320, kHeight = 200;

class Painter {
 public:
  Painter() : pixels_(kWidth * kHeight, 0) {}
  // Every pixel from (x0, y0) to (x1, y1), both included, clipped to the screen.
  void box(int x0, int y0, int x1, int y1, std::uint8_t colour = hard_wall_colour) {
    for (int y = std::max(0, y0); y <= std::min(kHeight - 1, y1); ++y) {
      for (int x = std::max(0, x0); x <= std::min(kWidth - 1, x1); ++x) {
        pixels_[static_cast<std::size_t>(y * kWidth + x)] = colour;
      }
    }
  }
  void clear(int x0, int y0, int x1, int y1) { box(x0, y0, x1, y1, 0); }
  std::vector<std::uint8_t> take() { return std::move(pixels_); }

 private:
  std::vector<std::uint8_t> pixels_;
};

FixtureLevel row(const char* picture, const char* title, float x1, float y1, float h1, float x2,
                 float y2, float h2) {
  FixtureLevel l;
  l.picture_name = picture;
  l.title = title;
  l.start_x1 = x1, l.start_y1 = y1, l.heading1 = h1;
  l.start_x2 = x2, l.start_y2 = y2, l.heading2 = h2;
  return l;
}

// Walls across the field 8 pixels apart, each open at one end in turn and some in the middle
// too: lanes 7 pixels high, where a worm turns round in a tight U or not at all.
HardLevel corridors() {
  Painter p;
  for (int y = 8, k = 0; y < kHeight - 4; y += 8, ++k) {
    p.box(1, y, kWidth - 1, y);
    if (k % 2 == 0) p.clear(300, y, 319, y);
    if (k % 2 == 1) p.clear(1, y, 20, y);
    if (k % 3 == 2) p.clear(150, y, 165, y);
  }
  return {row("hcorr.zpk", "Corridors", 30, 36, 3, 290, 164, 7), p.take()};
}

// A hall across the middle with pockets 6 pixels wide and 60 deep above and below it, every
// one a dead end.
HardLevel comb() {
  Painter p;
  p.box(0, 0, kWidth - 1, kHeight - 1);
  p.clear(6, 80, 314, 120);
  for (int x = 8; x + 6 < 314; x += 12) {
    p.clear(x, 20, x + 5, 79);
    p.clear(x, 121, x + 5, 180);
  }
  return {row("hcomb.zpk", "Comb", 40, 92, 3, 280, 108, 7), p.take()};
}

// A square spiral: walls 2 pixels thick, its lane 12 pixels wide, wound in to the middle.
HardLevel spiral() {
  Painter p;
  int left = 3, top = 3, right = kWidth - 4, bottom = kHeight - 4;
  constexpr int kStep = 14;
  // Each lap draws the top, right, bottom and left walls; the left one stops short of the
  // top so that the lane goes on inwards.
  while (right - left > 2 * kStep && bottom - top > 2 * kStep) {
    p.box(left, top, right, top + 1);
    p.box(right - 1, top, right, bottom);
    p.box(left, bottom - 1, right, bottom);
    p.box(left, top + kStep, left + 1, bottom);
    left += kStep;
    top += kStep;
    right -= kStep;
    bottom -= kStep;
    p.box(left - kStep, top, left, top + 1);
  }
  return {row("hspir.zpk", "Spiral", 10, 100, 1, 309, 100, 5), p.take()};
}

// Blocks of 12 by 12 on a pitch of 16: lanes 4 pixels wide, the room of a turn.
HardLevel block_grid() {
  Painter p;
  for (int y = 8; y + 11 < kHeight - 2; y += 16) {
    for (int x = 8; x + 11 < kWidth - 2; x += 16) p.box(x, y, x + 11, y + 11);
  }
  return {row("hgrid.zpk", "Block grid", 21, 190, 1, 293, 5, 7), p.take()};
}

// Dots of 2 by 2 on a staggered pitch of 9: open ground where every diagonal is near a dot.
HardLevel dots() {
  Painter p;
  for (int y = 5, k = 0; y < kHeight - 2; y += 9, ++k) {
    for (int x = 5 + (k % 2) * 4; x < kWidth - 2; x += 9) p.box(x, y, x + 1, y + 1);
  }
  return {row("hdots.zpk", "Dots", 30, 30, 4, 290, 170, 8), p.take()};
}

HardLevel open_field() {
  Painter p;
  return {row("hopen.zpk", "Open", 60, 100, 3, 260, 100, 7), p.take()};
}

}  // namespace

std::vector<HardLevel> hard_levels() {
  return {corridors(), comb(), spiral(), block_grid(), dots(), open_field()};
}

void write_hard_level_data(const std::filesystem::path& dir) {
  const std::vector<HardLevel> levels = hard_levels();
  FixtureOptions options;
  options.levels.clear();
  for (const HardLevel& l : levels) {
    options.levels.push_back(l.row);
    write_fixture_picture(dir / l.row.picture_name, l.pixels);
  }
  write_fixture_data(dir, options);
}

}  // namespace quorvex::testing
