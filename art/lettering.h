#pragma once
// Large lettering from the 8x8 glyphs: the strokes as a mask, smoothed while doubled (so
// diagonals come out as slopes, not stairs), then painted with a shadow, an outline, a
// gradient fill and a lit top edge.

#include <cstdint>
#include <string_view>
#include <vector>

#include "art/canvas.h"

namespace quorvex::art {

struct Mask {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bits;

  Mask() = default;
  Mask(int w, int h) : width(w), height(h), bits(static_cast<std::size_t>(w) * h, 0) {}
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           bits[static_cast<std::size_t>(y) * width + x] != 0;
  }
  void set(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      bits[static_cast<std::size_t>(y) * width + x] = 1;
  }
};

// The strokes of s, 8 pixels a character plus spacing between characters. Blank columns at
// the glyphs' sides are kept, so characters stand where a row of text would put them.
Mask text_mask(std::string_view s, int spacing = 0);
// Twice the size, each pixel becoming four whose corners follow the neighbours' diagonals.
Mask smooth_double(const Mask& m);
// kx by ky times the size, pixel for pixel.
Mask scaled(const Mask& m, int kx, int ky);
// The mask grown by r pixels in every direction (Chebyshev), its size grown by 2r; the old
// pixel (x, y) is the new (x + r, y + r).
Mask grown(const Mask& m, int r);

// Big lettering of s: the glyphs doubled `doublings` times with smoothing.
Mask big_text(std::string_view s, int doublings, int spacing = 0);

struct LetteringStyle {
  int fill_first = 15;  // the fill runs from fill_first (top) ...
  int fill_count = 1;   // ... through fill_count colours (bottom)
  int highlight = -1;   // the top edge of each stroke, when set
  int lowlight = -1;    // the bottom edge of each stroke, when set
  int outline = -1;     // around the strokes, when set
  int outline_width = 1;
  int shadow = -1;  // the outlined shape again, down and to the right, when set
  int shadow_dx = 2, shadow_dy = 2;
};

// Paints the mask with its top-left pixel at (x, y) (the outline and shadow reach beyond).
void paint_lettering(Canvas& canvas, const Mask& m, int x, int y, const LetteringStyle& style);
// The same, centred across the screen.
void paint_lettering_centred(Canvas& canvas, const Mask& m, int y, const LetteringStyle& style);

}  // namespace quorvex::art
