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
  // The lower half becomes the upper half turned about the field's middle, the turn that
  // maps the game's rules onto themselves (the diagonal pixel tests included), so that the
  // two seats, started as each other's half turn, play the same level.
  void half_turn() {
    for (int y = kHeight / 2; y < kHeight; ++y) {
      for (int x = 1; x < kWidth; ++x) {
        if (y == kHeight / 2 && x <= kWidth / 2) continue;
        pixels_[static_cast<std::size_t>(y * kWidth + x)] =
            pixels_[static_cast<std::size_t>((kHeight - y) * kWidth + (kWidth - x))];
      }
    }
  }
  std::vector<std::uint8_t> take() { return std::move(pixels_); }

 private:
  std::vector<std::uint8_t> pixels_;
};

// Player 2 starts where player 1's start lands after the half turn, heading the other way.
HardLevel level(const char* picture, const char* title, int x1, int y1, int h1, Painter& p) {
  p.half_turn();
  FixtureLevel l;
  l.picture_name = picture;
  l.title = title;
  l.start_x1 = static_cast<float>(x1), l.start_y1 = static_cast<float>(y1);
  l.heading1 = static_cast<float>(h1);
  l.start_x2 = static_cast<float>(kWidth - x1), l.start_y2 = static_cast<float>(kHeight - y1);
  l.heading2 = static_cast<float>((h1 + 3) % 8 + 1);
  return {l, p.take()};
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
  return level("hcorr.zpk", "Corridors", 30, 36, 3, p);
}

// A hall across the middle with pockets 6 pixels wide and 60 deep above it, every one a dead
// end; the half turn puts the same below.
HardLevel comb() {
  Painter p;
  p.box(0, 0, kWidth - 1, kHeight - 1);
  p.clear(6, 80, 314, 120);
  for (int x = 8; x + 6 < 314; x += 12) p.clear(x, 20, x + 5, 79);
  return level("hcomb.zpk", "Comb", 40, 92, 3, p);
}

// Two square spirals, each the other's half turn: walls 2 pixels thick, lanes 12 pixels wide,
// wound in to the middle, each worm starting in its own.
HardLevel spiral() {
  Painter p;
  int left = 3, top = 3, right = kWidth - 4, bottom = kHeight - 4;
  constexpr int kStep = 14;
  // Each lap draws the top, right, bottom and left walls of nested boxes, the left one short
  // of the top so that a lane goes on inwards; the half turn of the upper half then winds
  // the second lane between the first one's laps.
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
  return level("hspir.zpk", "Spiral", 10, 100, 1, p);
}

// Blocks of 11 by 11 on a pitch of 15: lanes 4 pixels wide, the room of a turn, the border's
// too. An odd block on this pitch from pixel 5 is its own half turn.
HardLevel block_grid() {
  Painter p;
  for (int y = 5; y + 10 < kHeight; y += 15) {
    for (int x = 5; x + 10 < kWidth; x += 15) p.box(x, y, x + 10, y + 10);
  }
  return level("hgrid.zpk", "Block grid", 17, 197, 1, p);
}

// Dots of 2 by 2 on a staggered pitch of 9: open ground where every diagonal is near a dot.
HardLevel dots() {
  Painter p;
  for (int y = 5, k = 0; y < kHeight - 2; y += 9, ++k) {
    for (int x = 5 + (k % 2) * 4; x < kWidth - 2; x += 9) p.box(x, y, x + 1, y + 1);
  }
  return level("hdots.zpk", "Dots", 30, 30, 4, p);
}

// Square blocks of `block` pixels with lanes of `lane` between them, a little narrower: a
// worm that circles a block closes its own room, and in the crossings it can turn round in
// a coil. Odd sizes on an even pitch, centred, make the grid its own half turn; the worms
// start in the lane below the top row of blocks.
HardLevel coil_grid(int block, int lane, const char* picture, const char* title) {
  Painter p;
  const int pitch = block + lane;
  const int across = (kWidth - lane) / pitch, down = (kHeight - lane) / pitch;
  const int x0 = (kWidth + 1 - (across * pitch - lane)) / 2;
  const int y0 = (kHeight + 1 - (down * pitch - lane)) / 2;
  for (int y = y0; y + block <= y0 + down * pitch; y += pitch) {
    for (int x = x0; x + block <= x0 + across * pitch; x += pitch) {
      p.box(x, y, x + block - 1, y + block - 1);
    }
  }
  return level(picture, title, x0 + pitch / 2, y0 + block + lane / 2, 3, p);
}

HardLevel open_field() {
  Painter p;
  return level("hopen.zpk", "Open", 60, 100, 3, p);
}

}  // namespace

std::vector<HardLevel> block_grids() {
  return {coil_grid(11, 9, "hblk11.zpk", "Blocks 11"), coil_grid(15, 13, "hblk15.zpk", "Blocks 15"),
          coil_grid(21, 17, "hblk21.zpk", "Blocks 21")};
}

std::vector<HardLevel> hard_levels() {
  std::vector<HardLevel> levels{corridors(), comb(), spiral(), block_grid(), dots(), open_field()};
  for (HardLevel& l : block_grids()) levels.push_back(std::move(l));
  return levels;
}

void write_hard_level_data(const std::filesystem::path& dir, const std::vector<HardLevel>& levels) {
  FixtureOptions options;
  options.levels.clear();
  for (const HardLevel& l : levels) {
    options.levels.push_back(l.row);
    write_fixture_picture(dir / l.row.picture_name, l.pixels);
  }
  write_fixture_data(dir, options);
}

}  // namespace quorvex::testing
