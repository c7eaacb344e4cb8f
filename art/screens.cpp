#include "art/screens.h"

#include <functional>
#include <string_view>

#include "art/style.h"

namespace quorvex::art {

using namespace style;

namespace {

// The sun's twelve colours, yellow at its crown to pink at the horizon.
constexpr int sun_first = free_first;

Palette with_sun() {
  Palette p = palette();
  p.ramp(sun_first, 12, {rgb(63, 60, 20), rgb(63, 36, 16), rgb(60, 14, 40)});
  return p;
}

// The sun going down behind the grid.
void sunset(Canvas& c, int horizon, int radius) {
  scenery(c, horizon);
  sun(c, 160, horizon, radius, sun_first);
}

// Both worms coming in from the sides along row `low`, climbing at 45 degrees to row `high`
// from column `turn` (and its mirror), heads `gap` pixels either side of the middle.
void facing_worms(Canvas& c, int low, int high, int turn, int gap) {
  const int climb = turn + (low - high), head = Canvas::width / 2 - gap;
  worm(c, {{-6, low}, {turn, low}, {climb, high}, {head, high}}, yellow_first, yellow_count);
  const auto mirror = [](int x) { return Canvas::width - x; };
  worm(c, {{mirror(-6), low}, {mirror(turn), low}, {mirror(climb), high}, {mirror(head), high}},
       pink_first, pink_count);
}

}  // namespace

GifImage loading_picture() {
  Canvas c(with_sun());
  sunset(c, 130, 46);
  headline(c, "QUORVEX", 24, 2);
  facing_worms(c, 170, 150, 60, 30);
  c.text_centred(186, "Loading the levels...", text_bright, shadow);
  return c.picture();
}

GifImage logo_picture() {
  Palette p = palette();
  // The emblem's violet, faint to white-hot, and the name's silver.
  p.ramp(free_first, 16, {rgb(8, 2, 20), rgb(30, 10, 52), rgb(50, 30, 63), rgb(63, 58, 63)});
  p.ramp(free_first + 16, 12, {rgb(63, 63, 63), rgb(40, 40, 56), rgb(24, 20, 40), rgb(54, 50, 63)});
  Canvas c(p);
  c.vertical_ramp(0, 199, sky_first, sky_count / 2);
  // A ring of light and, inside it, an M drawn the way the worms turn: in 45 degree steps.
  for (int r = 62; r >= 44; --r) c.ring(160, 80, r - 1, r, free_first + (62 - r) * 15 / 18);
  c.ring(160, 80, 40, 44, free_first + 15);
  c.disc(160, 80, 40, ink);
  neon(c, {{128, 104}, {128, 56}, {160, 88}, {192, 56}, {192, 104}}, free_first, 16, 1.6);
  LetteringStyle look;
  look.fill_first = free_first + 16;
  look.fill_count = 12;
  look.highlight = white;
  look.outline = outline;
  look.outline_width = 1;
  look.shadow = shadow;
  paint_lettering_centred(c, big_text("MORVANTI", 1, 1), 152, look);
  c.text_centred(180, "presents", text_mid, shadow);
  return c.picture();
}

GifImage title_picture() {
  Canvas c(with_sun());
  sunset(c, 118, 44);
  headline(c, "QUORVEX", 10, 2);
  c.text_centred(62, "A worm duel for two on one keyboard", cyan_first + 13, shadow);
  // Two worms climbing the sides, where neither menu covers them.
  worm(c, {{-6, 194}, {18, 194}, {28, 184}, {28, 120}, {38, 110}, {38, 92}}, yellow_first,
       yellow_count);
  worm(c, {{326, 190}, {302, 190}, {292, 180}, {292, 128}, {282, 118}, {282, 100}}, pink_first,
       pink_count);
  c.text_centred(188, "(C) MORVANTI", text_dim, shadow);
  return c.picture();
}

namespace {

// Colours of the help screen's drawings, in the free stretch after the sun's.
constexpr int key_dark = free_first + 12, key_face = free_first + 13, key_light = free_first + 14;
constexpr int burst_outer = free_first + 15, burst_inner = free_first + 16;
constexpr int mini_field = free_first + 17, mini_wall = free_first + 18;

Palette help_palette() {
  Palette p = palette();
  p.set(key_dark, rgb(14, 14, 22));
  p.set(key_face, rgb(44, 44, 52));
  p.set(key_light, rgb(60, 60, 63));
  p.set(burst_outer, rgb(63, 30, 4));
  p.set(burst_inner, rgb(63, 63, 40));
  p.set(mini_field, rgb(2, 3, 9));
  p.set(mini_wall, rgb(28, 34, 50));
  return p;
}

// A key of the keyboard, 20 pixels square, lit from above, its legend in the middle.
void key_cap(Canvas& c, int x, int y, char legend) {
  c.box(x, y, x + 19, y + 19, key_dark);
  c.box(x + 1, y + 1, x + 18, y + 16, key_face);
  c.box(x + 2, y + 1, x + 17, y + 1, key_light);
  c.box(x + 1, y + 2, x + 1, y + 15, key_light);
  c.text(x + 6, y + 5, std::string_view(&legend, 1), ink);
}

// A player's card: the name in the worm's colour, a short worm, and the two keys.
void player_card(Canvas& c, int x, int y, std::string_view name, int ramp_first, char left,
                 char right) {
  panel(c, x, y, x + 147, y + 43);
  c.text_shadowed(x + 8, y + 6, name, ramp_first + 11, shadow);
  worm(c, {{x + 86, y + 10}, {x + 110, y + 10}, {x + 116, y + 4}, {x + 132, y + 4}}, ramp_first,
       16);
  key_cap(c, x + 8, y + 18, left);
  c.text(x + 32, y + 24, "left", text_bright);
  key_cap(c, x + 76, y + 18, right);
  c.text(x + 100, y + 24, "right", text_bright);
}

// A crash, drawn as a spark where the worm's head stopped.
void burst(Canvas& c, int x, int y) {
  for (int d = -5; d <= 5; ++d) {
    c.plot(x + d, y, burst_outer);
    c.plot(x, y + d, burst_outer);
    if (std::abs(d) <= 3) {
      c.plot(x + d, y + d, burst_outer);
      c.plot(x + d, y - d, burst_outer);
    }
  }
  c.disc(x, y, 1.5, burst_inner);
}

// One of the three ways to crash on a little field of 3 x 3 pixel blocks: a trail of blocks
// ending at (head) next to the obstacle blocks.
void crash_sketch(Canvas& c, int x, int y, const std::vector<std::pair<int, int>>& trail,
                  const std::vector<std::pair<int, int>>& walls, int wall_colour,
                  std::string_view line1, std::string_view line2) {
  c.box(x, y, x + 95, y + 35, mini_field);
  c.frame(x, y, x + 95, y + 35, cyan_first + 5);
  const auto block = [&](int bx, int by, int colour) {
    c.box(x + 3 + bx * 3, y + 3 + by * 3, x + 5 + bx * 3, y + 5 + by * 3, colour);
  };
  for (const auto& [bx, by] : walls) block(bx, by, wall_colour);
  for (const auto& [bx, by] : trail) block(bx, by, yellow_first + 12);
  const auto [hx, hy] = trail.back();
  burst(c, x + 4 + hx * 3, y + 4 + hy * 3);
  const int cx = x + 48;
  c.text(cx - Canvas::text_width(line1) / 2, y + 40, line1, text_bright);
  c.text(cx - Canvas::text_width(line2) / 2, y + 49, line2, text_bright);
}

// A page the player reads, then goes on from: the field's scenery, the headline at the top,
// what `body` paints, and last, over all of it at row `go_on`, the call to press a key.
GifImage page_with_headline(const Palette& palette, std::string_view title, int go_on,
                            const std::function<void(Canvas&)>& body) {
  Canvas c(palette);
  scenery(c, 200, 22);
  headline(c, title, 3, 1);
  body(c);
  c.text_centred(go_on, "Press a key to go on", gold_first + 6, shadow);
  return c.picture();
}

}  // namespace

GifImage help_picture() {
  return page_with_headline(help_palette(), "HOW TO PLAY", 188, [](Canvas& c) {
    player_card(c, 8, 23, "PLAYER 1", yellow_first, 'A', 'D');
    player_card(c, 164, 23, "PLAYER 2", pink_first, '\x1b', '\x1a');
    c.text_centred(73, "Worms never stop. A key turns 45\xf8.", text_bright, shadow);
    c.text_centred(86, "A WORM CRASHES INTO", cyan_first + 13, shadow);
    // The border: running into the field's edge on the right.
    std::vector<std::pair<int, int>> trail, walls;
    for (int i = 2; i <= 28; ++i) trail.push_back({i, 5});
    for (int j = 0; j <= 9; ++j) walls.push_back({29, j});
    crash_sketch(c, 8, 97, trail, walls, mini_wall, "the border", "of the field");
    // Any coloured pixel: player 1 meets player 2's trail.
    trail.clear();
    walls.clear();
    for (int i = 1; i <= 15; ++i) trail.push_back({i, 6});
    for (int j = 0; j <= 9; ++j) walls.push_back({16, j});
    for (int i = 17; i <= 27; ++i) walls.push_back({i, 0});
    crash_sketch(c, 112, 97, trail, walls, pink_first + 11, "any coloured", "pixel");
    // A diagonal gap: a wall of single pixels touching corner to corner, crossed by a worm
    // going up and to the right between two of them.
    trail.clear();
    walls.clear();
    for (int i = 0; i <= 6; ++i) trail.push_back({6 + i, 9 - i});
    for (int i = 0; i <= 9; ++i) walls.push_back({8 + i, i});
    crash_sketch(c, 216, 97, trail, walls, mini_wall, "a diagonal", "gap");
    c.text_centred(159, "Three lives each: lose all three", text_bright, shadow);
    c.text_centred(168, "and the other player wins.", text_bright, shadow);
  });
}

GifImage credits_picture() {
  return page_with_headline(palette(), "CREDITS", 186, [](Canvas& c) {
    int y = 0;
    const auto section = [&](int top, int bottom, std::string_view heading) {
      panel(c, 4, top, 315, bottom);
      c.text_centred(top + 6, heading, cyan_first + 13, shadow);
      y = top + 19;
    };
    const auto line = [&](std::string_view s, int colour) {
      c.text_centred(y, s, colour, shadow);
      y += 10;
    };
    section(25, 71, "GAME, CODE, PICTURES, LEVELS");
    line("Morvanti", gold_first + 4);
    line("Every picture is drawn by its code.", text_mid);
    section(76, 152, "TEXT FONT");
    line("The Ultimate Oldschool PC Font Pack", text_bright);
    line("(c) 2015-2016 VileR, int10h.org", text_bright);
    y += 4;
    line("Licensed under CC BY-SA 4.0:", text_mid);
    line("creativecommons.org/licenses/by-sa/4.0", text_mid);
    line("Adapted: outlines drawn as bitmaps", text_dim + 1);
    facing_worms(c, 170, 162, 96, 32);
  });
}

GifImage closing_picture() {
  Canvas c(with_sun());
  sunset(c, 140, 40);
  headline(c, "THANKS FOR", 14, 1);
  headline(c, "PLAYING!", 44, 1);
  facing_worms(c, 176, 156, 90, 20);
  c.text_centred(186, "Quorvex by Morvanti", text_bright, shadow);
  return c.picture();
}

}  // namespace quorvex::art
