#pragma once
// The playing field as a computer player knows it: which pixels of the screen are set, and
// for every pixel which of the eight moves into it the game's collision rules allow.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/worm.h"

namespace quorvex::players {

class Field {
 public:
  static constexpr int width = 320;
  static constexpr int height = 200;
  static constexpr int cells = width * height;

  Field();

  // Every pixel afresh from 64,000 screen bytes (anything but 0 is set).
  void load(const std::uint8_t* graphics);
  // One pixel changed on the screen; the moves that read it are worked out again.
  void set(int x, int y, bool on);
  bool is_set(int x, int y) const { return set_[index(x, y)] != 0; }

  // The screen as match/'s pixel tests read it: -1 off the screen, else 1 set, 0 free.
  int read_pixel(float x, float y) const {
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    if (px < 0 || px >= width || py < 0 || py >= height) return -1;
    return set_[index(px, py)];
  }
  // Whether a head that moves to (x, y) on `heading` crashes there, by the game's own rules.
  bool crashes(int x, int y, Heading heading) const {
    return outside_field(static_cast<float>(x), static_cast<float>(y)) ||
           pixels_crash(*this, static_cast<float>(x), static_cast<float>(y), heading);
  }
  int operator()(float x, float y) const { return read_pixel(x, y); }

  // Bit h - 1 is set when a head may enter the cell on heading h. Cells reached from inside
  // the field by one step lie within the array (its padding row is all 0).
  std::uint8_t entry_mask(int cell) const { return entry_[static_cast<std::size_t>(cell)]; }
  const std::uint8_t* entry_masks() const { return entry_.data(); }

  static int index(int x, int y) { return y * width + x; }

  // The step of heading 1 to 8 as an offset between cell indices, and as dx, dy.
  static int offset(int heading) { return kSteps[heading - 1].offset; }
  static int dx(int heading) { return kSteps[heading - 1].dx; }
  static int dy(int heading) { return kSteps[heading - 1].dy; }

 private:
  struct Step {
    int dx, dy, offset;
  };
  static std::array<Step, 8> make_steps();
  // Taken once from heading_step, so that the game's table stays the only one.
  static inline const std::array<Step, 8> kSteps = make_steps();
  void update_entry(int x, int y);

  std::vector<std::uint8_t> set_;
  std::vector<std::uint8_t> entry_;
};

}  // namespace quorvex::players
