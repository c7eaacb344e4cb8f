/*
 * Draws onto the canvas's own machine, which the constructor puts into graphics mode and loads
 * with the palette. Boxes and lines go to the screen's own operations, while rings, recolouring
 * and text work pixel by pixel through plot, which clips at the edges. Later drawing covers
 * earlier drawing.
 */
#include "art/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/font_8x8.h"

namespace quorvex::art {

Canvas::Canvas(const Palette& palette) {
  machine().screen().set_graphics_mode();
  std::vector<std::uint8_t> values;
  values.reserve(768);
  for (const Rgb666& c : palette.entries()) {
    values.push_back(c.red);
    values.push_back(c.green);
    values.push_back(c.blue);
  }
  machine().screen().write_palette(0, values);
}

void Canvas::plot(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  machine().screen().write_video_byte(y * width + x, colour & 0xFF);
}

void Canvas::box(int x1, int y1, int x2, int y2, int colour) {
  machine().screen().fill_box(float(x1), float(y1), float(x2), float(y2), float(colour & 0xFF));
}

void Canvas::frame(int x1, int y1, int x2, int y2, int colour) {
  box(x1, y1, x2, y1, colour);
  box(x1, y2, x2, y2, colour);
  box(x1, y1, x1, y2, colour);
  box(x2, y1, x2, y2, colour);
}

void Canvas::line(int x1, int y1, int x2, int y2, int colour) {
  machine().screen().draw_line(float(x1), float(y1), float(x2), float(y2), float(colour & 0xFF));
}

void Canvas::disc(double cx, double cy, double r, int colour) { ring(cx, cy, -1, r, colour); }

void Canvas::ring(double cx, double cy, double r_inner, double r_outer, int colour) {
  const int x1 = static_cast<int>(std::floor(cx - r_outer)),
            x2 = static_cast<int>(std::ceil(cx + r_outer));
  const int y1 = static_cast<int>(std::floor(cy - r_outer)),
            y2 = static_cast<int>(std::ceil(cy + r_outer));
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      // The outer limit is included and the inner one is not, so rings 43 to 44 and 44 to 45 share
      // no pixel. A disc passes -1 as its inner radius so that a pixel at distance 0 still counts.
      if (d <= r_outer && d > r_inner) plot(x, y, colour);
    }
  }
}

void Canvas::vertical_ramp(int y1, int y2, int first, int count) {
  for (int y = y1; y <= y2; ++y) {
    // Dividing by the number of rows keeps k below count: with rows 0 to 199 and 16 colours, row
    // 12 gives 0, row 13 gives 1 and row 199 gives 15.
    const int k = y2 == y1 ? 0 : (y - y1) * count / (y2 - y1 + 1);
    box(0, y, width - 1, y, first + k);
  }
}

void Canvas::recolour(int x1, int y1, int x2, int y2, int from, int to) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (at(x, y) == from) plot(x, y, to);
    }
  }
}

void Canvas::text(int x, int y, std::string_view s, int colour) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Where char is signed, a code above 127 such as 0xF8 would index below zero without the cast.
    const auto& glyph = font_8x8[static_cast<unsigned char>(s[i])];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if (glyph[row] & (0x80 >> col)) plot(x + 8 * static_cast<int>(i) + col, y + row, colour);
      }
    }
  }
}

void Canvas::text_shadowed(int x, int y, std::string_view s, int colour, int shadow) {
  // The shadow goes first so that the letters cover it where they overlap; a negative shadow means
  // none.
  if (shadow >= 0) text(x + 1, y + 1, s, shadow);
  text(x, y, s, colour);
}

void Canvas::text_centred(int y, std::string_view s, int colour, int shadow) {
  text_shadowed((width - text_width(s)) / 2, y, s, colour, shadow);
}

}  // namespace quorvex::art
