#include "art/screens.h"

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

}  // namespace

GifImage loading_picture() {
  Canvas c(with_sun());
  scenery(c, 130);
  sun(c, 160, 130, 46, sun_first);
  headline(c, "QUORVEX", 24, 2);
  worm(c, {{-6, 168}, {60, 168}, {80, 148}, {128, 148}}, yellow_first, yellow_count);
  worm(c, {{326, 184}, {262, 184}, {242, 164}, {192, 164}}, pink_first, pink_count);
  c.text_centred(186, "Loading the levels...", text_bright, shadow);
  return c.picture();
}

GifImage logo_picture() {
  Palette p = palette();
  // The emblem: a violet ring around a stylised M, in its own ramp.
  p.ramp(free_first, 16, {rgb(10, 4, 30), rgb(34, 16, 56), rgb(60, 50, 63)});
  Canvas c(p);
  c.vertical_ramp(0, 199, sky_first, sky_count / 2);
  for (int r = 60; r >= 40; --r) {
    c.ring(160, 82, r - 1, r, free_first + (60 - r) * 15 / 20);
  }
  c.disc(160, 82, 39, ink);
  LetteringStyle look;
  look.fill_first = free_first + 6;
  look.fill_count = 10;
  look.highlight = white;
  look.outline = outline;
  look.outline_width = 2;
  paint_lettering_centred(c, big_text("M", 3), 50, look);
  headline(c, "MORVANTI", 150, 1);
  c.text_centred(180, "presents", text_mid, shadow);
  return c.picture();
}

GifImage title_picture() {
  Canvas c(with_sun());
  scenery(c, 118);
  sun(c, 160, 118, 44, sun_first);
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

GifImage help_picture() {
  Canvas c(palette());
  scenery(c, 200);
  headline(c, "HOW TO PLAY", 4, 1);
  panel(c, 6, 26, 313, 193);
  int y = 32;
  const auto line = [&](std::string_view s, int colour) {
    c.text_shadowed(14, y, s, colour, shadow);
    y += 10;
  };
  line("Two worms, one keyboard. The worms", text_bright);
  line("never stop: steer yours, hit nothing.", text_bright);
  y += 4;
  line("PLAYER 1 (yellow)", yellow_first + 11);
  line("  A turns left    D turns right", text_bright);
  y += 2;
  line("PLAYER 2 (pink)", pink_first + 11);
  line("  \x1b turns left    \x1a turns right", text_bright);
  y += 4;
  line("A worm crashes when it hits:", cyan_first + 13);
  line("  \x07 the border of the field,", text_bright);
  line("  \x07 any coloured pixel: walls, trails,", text_bright);
  line("  \x07 or slips through a diagonal gap.", text_bright);
  y += 4;
  line("Each player has three lives. Whoever", text_bright);
  line("keeps a life longest wins the match.", text_bright);
  c.text_centred(180, "Press a key to go on", gold_first + 6, shadow);
  return c.picture();
}

GifImage credits_picture() {
  Canvas c(palette());
  scenery(c, 200);
  headline(c, "CREDITS", 4, 1);
  panel(c, 6, 26, 313, 193);
  int y = 34;
  const auto line = [&](std::string_view s, int colour) {
    c.text_centred(y, s, colour, shadow);
    y += 10;
  };
  line("QUORVEX", gold_first + 6);
  line("Game, code, pictures and levels", text_bright);
  line("by Morvanti", text_bright);
  line("Every picture is drawn by the", text_mid);
  line("game's own code.", text_mid);
  y += 6;
  line("TEXT FONT", gold_first + 6);
  line("The Ultimate Oldschool PC Font Pack", text_bright);
  line("(c) 2015-2016 VileR, int10h.org", text_bright);
  line("licensed CC BY-SA 4.0:", text_mid);
  line("creativecommons.org/licenses/by-sa/4.0", text_mid);
  c.text_centred(180, "Press a key to go on", gold_first + 6, shadow);
  return c.picture();
}

GifImage closing_picture() {
  Canvas c(with_sun());
  scenery(c, 140);
  sun(c, 160, 140, 40, sun_first);
  headline(c, "THANKS FOR", 14, 1);
  headline(c, "PLAYING!", 44, 1);
  worm(c, {{-6, 176}, {90, 176}, {110, 156}, {140, 156}}, yellow_first, yellow_count);
  worm(c, {{326, 176}, {230, 176}, {210, 156}, {180, 156}}, pink_first, pink_count);
  c.text_centred(186, "Quorvex by Morvanti", text_bright, shadow);
  return c.picture();
}

}  // namespace quorvex::art
