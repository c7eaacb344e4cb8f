/*
 * Builds large letters as masks of one byte a pixel and paints them on a canvas in layers. Font
 * bits become a mask, which is doubled as often as asked; the painter then lays down shadow,
 * outline and fill, each over the one before. The mask steps return a new mask and leave their
 * input alone. Reads beyond a mask's edge count as empty, so neighbour tests need no special case
 * there.
 */
#include "art/lettering.h"

#include <algorithm>

#include "platform/font_8x8.h"

namespace quorvex::art {

Mask text_mask(std::string_view s, int spacing) {
  const int n = static_cast<int>(s.size());
  // Spacing goes between characters only: three with spacing 2 take 28 columns. Without the test,
  // an empty string would get a width of -spacing.
  Mask m(n == 0 ? 0 : n * 8 + (n - 1) * spacing, 8);
  for (int i = 0; i < n; ++i) {
    const auto& glyph = font_8x8[static_cast<unsigned char>(s[static_cast<std::size_t>(i)])];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if (glyph[row] & (0x80 >> col)) m.set(i * (8 + spacing) + col, row);
      }
    }
  }
  return m;
}

Mask smooth_double(const Mask& m) {
  Mask out(m.width * 2, m.height * 2);
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      const bool p = m.at(x, y);
      const bool a = m.at(x, y - 1), b = m.at(x + 1, y), c = m.at(x - 1, y), d = m.at(x, y + 1);
      // Each corner takes the value of the two neighbours beside it if they agree and each differs
      // from the neighbour opposite the other; otherwise it keeps the pixel's own. With above and
      // left set, right and below empty, an empty pixel gains its top-left corner and a set one
      // loses its bottom-right.
      const bool e0 = (c == a && c != d && a != b) ? a : p;
      const bool e1 = (a == b && a != c && b != d) ? b : p;
      const bool e2 = (d == c && d != b && c != a) ? c : p;
      const bool e3 = (b == d && b != a && d != c) ? d : p;
      if (e0) out.set(2 * x, 2 * y);
      if (e1) out.set(2 * x + 1, 2 * y);
      if (e2) out.set(2 * x, 2 * y + 1);
      if (e3) out.set(2 * x + 1, 2 * y + 1);
    }
  }
  return out;
}

Mask scaled(const Mask& m, int kx, int ky) {
  Mask out(m.width * kx, m.height * ky);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      if (m.at(x / kx, y / ky)) out.set(x, y);
    }
  }
  return out;
}

Mask grown(const Mask& m, int r) {
  Mask out(m.width + 2 * r, m.height + 2 * r);
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      if (!m.at(x, y)) continue;
      // Offsets run from 0 to 2r, not -r to r, because the new mask's origin lies r pixels up and
      // left of the old one.
      for (int dy = 0; dy <= 2 * r; ++dy) {
        for (int dx = 0; dx <= 2 * r; ++dx) out.set(x + dx, y + dy);
      }
    }
  }
  return out;
}

Mask big_text(std::string_view s, int doublings, int spacing) {
  Mask m = text_mask(s, spacing);
  // Spacing is doubled along with the glyphs: after two doublings letters are 32 rows tall and a
  // spacing of 1 has become 4.
  for (int i = 0; i < doublings; ++i) m = smooth_double(m);
  return m;
}

namespace {

void paint_mask(Canvas& canvas, const Mask& m, int x, int y, int colour) {
  for (int j = 0; j < m.height; ++j) {
    for (int i = 0; i < m.width; ++i) {
      if (m.at(i, j)) canvas.plot(x + i, y + j, colour);
    }
  }
}

// The rows where strokes are, so that the fill's gradient spans the letters, not the cell.
void ink_rows(const Mask& m, int& top, int& bottom) {
  // A mask without strokes keeps these values, with top below bottom.
  top = m.height;
  bottom = -1;
  for (int j = 0; j < m.height; ++j) {
    for (int i = 0; i < m.width; ++i) {
      if (m.at(i, j)) {
        top = std::min(top, j);
        bottom = std::max(bottom, j);
        break;
      }
    }
  }
}

}  // namespace

void paint_lettering(Canvas& canvas, const Mask& m, int x, int y, const LetteringStyle& style) {
  const int r = style.outline >= 0 ? style.outline_width : 0;
  if (style.shadow >= 0) {
    // Moving back by r puts the grown shape squarely around the strokes before the shadow's offset
    // is added.
    paint_mask(canvas, grown(m, r), x - r + style.shadow_dx, y - r + style.shadow_dy, style.shadow);
  }
  if (style.outline >= 0) paint_mask(canvas, grown(m, r), x - r, y - r, style.outline);
  int top = 0, bottom = 0;
  ink_rows(m, top, bottom);
  // Keeps the divisor positive when the mask has no strokes.
  const int span = std::max(1, bottom - top + 1);
  for (int j = 0; j < m.height; ++j) {
    // With 24 rows of strokes and 8 colours, each colour covers three rows. The clamp needs a
    // fill_count of at least 1.
    const int shade =
        style.fill_first + std::clamp((j - top) * style.fill_count / span, 0, style.fill_count - 1);
    for (int i = 0; i < m.width; ++i) {
      if (!m.at(i, j)) continue;
      int colour = shade;
      // The top edge is tested first, so a stroke one pixel tall gets the highlight when both are
      // set.
      if (style.highlight >= 0 && !m.at(i, j - 1))
        colour = style.highlight;
      else if (style.lowlight >= 0 && !m.at(i, j + 1))
        colour = style.lowlight;
      canvas.plot(x + i, y + j, colour);
    }
  }
}

void paint_lettering_centred(Canvas& canvas, const Mask& m, int y, const LetteringStyle& style) {
  // Centred on the strokes: the glyphs' blank columns would push it off by a few pixels.
  int left = m.width, right = -1;
  for (int j = 0; j < m.height; ++j) {
    for (int i = 0; i < m.width; ++i) {
      if (m.at(i, j)) {
        left = std::min(left, i);
        right = std::max(right, i);
      }
    }
  }
  if (right < left) return;
  // Taking off left makes the strokes, not the mask, start at the centred position: strokes in
  // columns 3 to 62 give x = 130 - 3 = 127.
  paint_lettering(canvas, m, (Canvas::width - (right - left + 1)) / 2 - left, y, style);
}

}  // namespace quorvex::art
