#pragma once
// The look every screen of the game shares: a night sky over a glowing grid, gold lettering,
// and the two worms in their game colours (player 1 yellow, player 2 pink). The entries below
// are the shared palette's; screens add their own in the free stretches.

#include <string_view>
#include <utility>
#include <vector>

#include "art/canvas.h"
#include "art/lettering.h"
#include "art/palette.h"
#include "flow/menu_layout.h"

namespace quorvex::art::style {

// Entry 0 is the near-black behind printed text cells: menu boxes are filled with it.
constexpr int ink = 0;
constexpr int sky_first = 1, sky_count = 48;       // top of the sky to the horizon
constexpr int floor_first = 49, floor_count = 16;  // the ground, far to near
constexpr int grid_first = 65, grid_count = 16;    // the ground's lines, far to near
constexpr int gold_first = 81, gold_count = 32;    // lettering fill, top to bottom
constexpr int gold_highlight = 113, gold_lowlight = 114, outline = 115, shadow = 116;
constexpr int yellow_first = 117, yellow_count = 16;  // player 1's glow, faint to white-hot
constexpr int text_first = 133, text_count = 10;      // small text, dim to white
constexpr int level_box = menu::level_box_colour;     // the level menu's box
constexpr int pink_first = 144, pink_count = 16;      // player 2's glow, faint to white-hot
constexpr int cyan_first = 160, cyan_count = 16;      // accents, dark to light
constexpr int star_first = 176, star_count = 16;      // stars, dim to bright
constexpr int free_first = 192, free_last = 219;      // for each screen's own colours
constexpr int main_box = menu::main_box_colour;
constexpr int highlighted_item = menu::highlight_colour;
constexpr int free2_first = 223, free2_last = 245;
constexpr int other_item = menu::item_colour;
constexpr int white = 255;
// Small text in three strengths.
constexpr int text_dim = text_first + 4, text_mid = text_first + 7, text_bright = text_first + 9;

// The trail colours of player 1 and player 2, the same on every screen and level.
constexpr Rgb666 player1_colour = rgb(63, 58, 12);
constexpr Rgb666 player2_colour = rgb(63, 22, 52);

Palette palette();

// Sky from the top to row horizon - 1 with stars above row star_limit (none lower, where
// text would meet them); the grid floor below, if horizon < 200.
void scenery(Canvas& canvas, int horizon, int star_limit = Canvas::height);
// A striped sun sitting on the horizon, in the free entries from `first` (12 entries).
void sun(Canvas& canvas, int cx, int horizon, int radius, int first);
// A glowing line through points, in three passes from a faint wide glow to a hot core.
void neon(Canvas& canvas, const std::vector<std::pair<int, int>>& points, int ramp_first,
          int ramp_count, double width = 1.0);
// A worm: a glowing trail through points (its turns), its head at the last point.
void worm(Canvas& canvas, const std::vector<std::pair<int, int>>& points, int ramp_first,
          int ramp_count);

// The gold lettering of the game's title style, centred across the screen at row y.
void headline(Canvas& canvas, std::string_view s, int y, int doublings);
// A dark glass panel with a thin cyan rim, for text.
void panel(Canvas& canvas, int x1, int y1, int x2, int y2);

}  // namespace quorvex::art::style
