// The 8x8 glyph table is generated from a TrueType font; these catch the ways that can go
// wrong: rows upside down, bits mirrored, codes looked up as the wrong character.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "platform/font_8x8.h"

namespace quorvex {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

Glyph glyph(int code) {
  Glyph g;
  for (int row = 0; row < 8; ++row) g[row] = font_8x8[code][row];
  return g;
}

// The block characters say exactly where row 0 and bit 7 are.
TEST(Font8x8, BlockCharactersAreExact) {
  struct Case {
    int code;
    Glyph rows;
  };
  const Case cases[] = {
      {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // full block
      {223, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},  // upper half
      {220, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},  // lower half
      {221, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},  // left half
      {222, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},  // right half
      {32, {}},                                                 // space
      {0, {}},
      {255, {}},  // no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(glyph(c.code), c.rows) << "code " << c.code;
}

// A code with no glyph in the font would come out blank, or as the font's one
// missing-glyph box; either shows up as a blank or a repeated bitmap.
TEST(Font8x8, OnlySpacesAreBlankAndNoTwoGlyphsAreAlike) {
  std::set<Glyph> seen;
  for (int code = 0; code < 256; ++code) {
    const Glyph g = glyph(code);
    const bool space = code == 0 || code == 32 || code == 255;
    EXPECT_EQ(g == Glyph{}, space) << "code " << code;
    if (!space) {
      EXPECT_TRUE(seen.insert(g).second) << "code " << code << " repeats another";
    }
  }
}

// Mirror-symmetric capitals stay symmetric about the middle of their own inked columns;
// F and R must not, or the check would be vacuous.
TEST(Font8x8, LettersHaveTheirShape) {
  struct Case {
    char letter;
    bool symmetric;
  };
  const Case cases[] = {{'A', true}, {'H', true},  {'O', true}, {'T', true},
                        {'V', true}, {'F', false}, {'R', false}};
  for (const Case& c : cases) {
    const Glyph g = glyph(static_cast<unsigned char>(c.letter));
    std::uint8_t ink = 0;
    for (std::uint8_t row : g) ink |= row;
    ASSERT_NE(ink, 0) << c.letter;
    const int left = std::countl_zero(ink);  // column 0 is bit 7
    const int right = 7 - std::countr_zero(ink);
    bool symmetric = true;
    for (std::uint8_t row : g)
      for (int col = left; col <= right; ++col)
        if (((row >> (7 - col)) & 1) != ((row >> (7 - (left + right - col))) & 1))
          symmetric = false;
    EXPECT_EQ(symmetric, c.symmetric) << c.letter;
  }
}

// The single lines must meet: the cross is exactly the horizontal and vertical bars.
TEST(Font8x8, LineDrawingJoinsUp) {
  Glyph cross{};
  for (int row = 0; row < 8; ++row) cross[row] = font_8x8[196][row] | font_8x8[179][row];
  EXPECT_EQ(glyph(197), cross);
  const Glyph bar = glyph(179);
  EXPECT_NE(bar[0], 0);
  EXPECT_TRUE(std::all_of(bar.begin(), bar.end(), [&](std::uint8_t r) { return r == bar[0]; }));
}

}  // namespace
}  // namespace quorvex
