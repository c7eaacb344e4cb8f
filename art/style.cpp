/*
 * Draws the screens' shared look into a canvas of palette indexes. The palette is laid out in
 * ramps, so drawing code picks a shade by adding an offset to a ramp's first entry, and that
 * offset must stay inside the ramp. Later drawing covers earlier, so the backdrop goes first; the
 * sun also reads the ground's pixels back and needs the scenery already there. A worm is a neon
 * line with a head painted over its end.
 */
#include "art/style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "art/hash.h"

namespace quorvex::art::style {

Palette palette() {
  Palette p;
  p.set(ink, rgb(1, 1, 5));
  p.ramp(sky_first, sky_count, {rgb(0, 0, 6), rgb(4, 2, 16), rgb(16, 4, 28), rgb(38, 10, 36)});
  p.ramp(floor_first, floor_count, {rgb(10, 2, 18), rgb(3, 1, 9)});
  p.ramp(grid_first, grid_count, {rgb(26, 6, 34), rgb(46, 12, 52), rgb(58, 24, 63)});
  // The fourth of the six stops is the darkest, so the fill sinks to brown about 19 entries in and
  // then brightens again.
  p.ramp(gold_first, gold_count,
         {rgb(63, 63, 44), rgb(63, 52, 14), rgb(60, 34, 2), rgb(40, 12, 0), rgb(58, 30, 4),
          rgb(63, 50, 16)});
  p.set(gold_highlight, rgb(63, 63, 60));
  p.set(gold_lowlight, rgb(63, 56, 30));
  p.set(outline, rgb(8, 1, 14));
  p.set(shadow, rgb(2, 0, 6));
  // Four stops over 16 entries lie five entries apart, so entry 127 is exactly player1_colour; the
  // pink ramp likewise puts player2_colour at entry 154.
  p.ramp(yellow_first, yellow_count,
         {rgb(14, 8, 14), rgb(40, 30, 8), player1_colour, rgb(63, 63, 54)});
  p.ramp(text_first, text_count, {rgb(16, 16, 30), rgb(44, 44, 54), rgb(63, 63, 63)});
  p.set(level_box, rgb(16, 44, 63));
  p.ramp(pink_first, pink_count,
         {rgb(14, 4, 18), rgb(40, 10, 34), player2_colour, rgb(63, 52, 60)});
  p.ramp(cyan_first, cyan_count, {rgb(2, 8, 16), rgb(8, 36, 50), rgb(40, 63, 63)});
  p.ramp(star_first, star_count, {rgb(12, 10, 26), rgb(63, 63, 63)});
  p.set(main_box, rgb(63, 42, 8));
  p.set(highlighted_item, rgb(63, 63, 36));
  p.set(other_item, rgb(38, 42, 54));
  p.set(white, rgb(63, 63, 63));
  return p;
}

void scenery(Canvas& canvas, int horizon, int star_limit) {
  // The horizon must be at least 1, because the star code divides by sky_bottom + 1.
  const int sky_bottom = std::min(horizon, Canvas::height) - 1;
  canvas.vertical_ramp(0, sky_bottom, sky_first, sky_count);
  // Stars thin out towards the horizon's glow.
  for (std::uint32_t i = 0; i < 170; ++i) {
    const int x = static_cast<int>(hash32(i * 3 + 1) % Canvas::width);
    const int y = static_cast<int>(hash32(i * 3 + 2) % static_cast<std::uint32_t>(sky_bottom + 1));
    // The chance of dropping a star grows with its row: with the horizon at 130, a star on row 65
    // goes when its hash falls below 50 of 100, and one on row 0 stays.
    if (hash32(i * 3 + 3) % 100 < static_cast<std::uint32_t>(100 * y / (sky_bottom + 1))) continue;
    if (y >= star_limit) continue;
    const int bright = static_cast<int>(hash32(i * 7 + 5) % star_count);
    canvas.plot(x, y, star_first + bright);
    if (bright > 13) {
      canvas.plot(x - 1, y, star_first + 6);
      canvas.plot(x + 1, y, star_first + 6);
      canvas.plot(x, y - 1, star_first + 6);
      canvas.plot(x, y + 1, star_first + 6);
    }
  }
  if (horizon >= Canvas::height) return;
  const int depth = Canvas::height - horizon;
  for (int y = horizon; y < Canvas::height; ++y) {
    // With the horizon at 130, depth is 70: row 130 takes offset 0 and row 199 takes 69 * 16 / 70
    // = 15, the last floor shade.
    canvas.box(0, y, Canvas::width - 1, y, floor_first + (y - horizon) * floor_count / depth);
  }
  // Lines across the ground, closer together towards the horizon.
  for (int k = 1;; ++k) {
    // The square spreads the lines out as they come nearer: k = 10 lies 6 rows below the horizon,
    // k = 11 lies 7 and k = 20 lies 24.
    const double t = 0.06 * k * k;
    const int y = horizon + static_cast<int>(std::lround(t));
    if (y >= Canvas::height) break;
    canvas.box(0, y, Canvas::width - 1, y,
               grid_first + std::min(grid_count - 1, (y - horizon) * grid_count / depth));
  }
  canvas.box(0, horizon, Canvas::width - 1, horizon, grid_first + grid_count - 1);
  // Lines running into the distance, meeting far beyond the horizon.
  const double vx = Canvas::width / 2.0;
  for (int i = -12; i <= 12; ++i) {
    const double bottom_x = vx + i * 34.0;
    for (int y = horizon; y < Canvas::height; ++y) {
      const double t = double(y - horizon) / depth;
      const int x = static_cast<int>(std::lround(vx + (bottom_x - vx) * t));
      canvas.plot(x, y, grid_first + std::min(grid_count - 1, (y - horizon) * grid_count / depth));
    }
  }
}

void sun(Canvas& canvas, int cx, int horizon, int radius, int first) {
  for (int y = horizon - radius; y < horizon; ++y) {
    const int from_top = y - (horizon - radius);
    // Stripes cut into the lower half, wider towards the horizon.
    const int band = radius - from_top;
    // Skipped rows leave the sky showing. With radius 46 the gaps are one row at band 21, two at
    // 14 and 15, and four at 7 to 10.
    if (from_top > radius / 2 && band % 7 < (radius / 2 - band) / 4 + 1) continue;
    // Half the width of the circle at this height, by Pythagoras; the top row, where band equals
    // radius, is a single pixel.
    const double half = std::sqrt(std::max(0.0, double(radius) * radius - double(band) * band));
    const int colour = first + std::clamp(from_top * 12 / radius, 0, 11);
    canvas.box(cx - static_cast<int>(half), y, cx + static_cast<int>(half), y, colour);
  }
  // Its reflection on the ground: short streaks between the grid's lines, fading away.
  const int depth = radius / 2;
  for (int d = 2; d < depth; d += 3) {
    const int y = horizon + d;
    const int half = static_cast<int>(radius * 0.7 * (1.0 - double(d) / depth));
    // The streaks start in the horizon's colour and step back up the sun's ramp: with radius 46,
    // offset 11 at d = 2 and 6 at d = 20.
    const int colour = first + 11 - std::min(11, d * 12 / depth / 2);
    for (int x = cx - half; x <= cx + half; ++x) {
      const int below = canvas.at(x, y);
      // Only floor entries are recoloured, so the grid's lines stay on top of the reflection.
      if (below >= floor_first && below < floor_first + floor_count) canvas.plot(x, y, colour);
    }
  }
}

void neon(Canvas& canvas, const std::vector<std::pair<int, int>>& points, int ramp_first,
          int ramp_count, double width) {
  const double widths[] = {4.5 * width, 2.6 * width, 1.0 * width};
  const int shades[] = {ramp_count / 4, ramp_count * 3 / 4, ramp_count - 1};
  // Each pass covers the whole line before the next begins; going segment by segment would let one
  // segment's wide glow paint over the core of the one before.
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const auto [x1, y1] = points[i];
      const auto [x2, y2] = points[i + 1];
      // The minimum of 1 keeps the division by steps valid when two neighbouring points are the
      // same.
      const int steps = std::max({std::abs(x2 - x1), std::abs(y2 - y1), 1});
      for (int s = 0; s <= steps; ++s) {
        const double x = x1 + double(x2 - x1) * s / steps, y = y1 + double(y2 - y1) * s / steps;
        canvas.disc(x, y, widths[pass], ramp_first + shades[pass]);
      }
    }
  }
}

void worm(Canvas& canvas, const std::vector<std::pair<int, int>>& points, int ramp_first,
          int ramp_count) {
  neon(canvas, points, ramp_first, ramp_count);
  // The head: a bright bead with two dark eyes looking along its way.
  if (points.size() < 2) return;
  const auto [hx, hy] = points.back();
  const auto [px, py] = points[points.size() - 2];
  // The minimum of 1 avoids dividing by zero when the last two points coincide; ux and uy are then
  // 0 and the head has no direction.
  const double len = std::max(1.0, std::hypot(hx - px, hy - py));
  const double ux = (hx - px) / len, uy = (hy - py) / len;
  canvas.disc(hx + ux * 2, hy + uy * 2, 5.5, ramp_first + ramp_count * 3 / 4);
  canvas.disc(hx + ux * 2, hy + uy * 2, 4.0, ramp_first + ramp_count - 2);
  for (int side = -1; side <= 1; side += 2) {
    // (-uy, ux) is at right angles to the way ahead. For a worm heading right, the eyes sit 4
    // pixels ahead of the last point and 2.2 above and below it.
    canvas.disc(hx + ux * 4 - uy * 2.2 * side, hy + uy * 4 + ux * 2.2 * side, 1.0, outline);
  }
}

void headline(Canvas& canvas, std::string_view s, int y, int doublings) {
  LetteringStyle look;
  look.fill_first = gold_first;
  look.fill_count = gold_count;
  look.highlight = gold_highlight;
  look.outline = outline;
  // Bigger letters get a thicker outline and a longer shadow to match.
  look.outline_width = doublings >= 2 ? 2 : 1;
  look.shadow = shadow;
  look.shadow_dx = look.shadow_dy = doublings >= 2 ? 3 : 2;
  paint_lettering_centred(canvas, big_text(s, doublings), y, look);
}

void panel(Canvas& canvas, int x1, int y1, int x2, int y2) {
  canvas.box(x1, y1, x2, y2, ink);
  canvas.frame(x1, y1, x2, y2, cyan_first + 9);
  canvas.frame(x1 + 1, y1 + 1, x2 - 1, y2 - 1, cyan_first + 3);
}

}  // namespace quorvex::art::style
