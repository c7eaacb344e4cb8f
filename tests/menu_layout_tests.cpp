/*
 * Pins the arithmetic that places menu text and boxes in character cells, and the number of rows a
 * level table puts to use. The functions are called directly with lengths and counts, so nothing
 * is drawn. Cases sit in tables of inputs and expected results, and a failure prints the input
 * that caused it.
 */
#include <gtest/gtest.h>

#include <string>

#include "flow/level_table.h"
#include "flow/menu_layout.h"

namespace quorvex {
namespace {

// Length 13 gives 20 - 6.5 = 13.5, which goes to 14; length 11 gives 14.5, which also goes to 14.
// Halving in integers would put length 11 at 15.
TEST(MenuLayout, ItemsStartAtTwentyLessHalfTheirLengthTiesGoingToTheEvenColumn) {
  const struct {
    std::size_t length;
    int column;
  } cases[] = {{13, 14}, {11, 14}, {9, 16}, {12, 14}, {0, 20}, {25, 8}, {26, 7}, {38, 1}, {39, 0}};
  for (const auto& c : cases) EXPECT_EQ(menu::item_column(c.length), c.column) << c.length;
}

TEST(MenuLayout, TitlesFitTheBoxUpTo25AndTheScreenUpTo38Characters) {
  for (std::size_t length = 0; length <= 60; ++length) {
    EXPECT_EQ(menu::title_inside_level_box(length), length <= 25) << length;
    EXPECT_EQ(menu::title_placeable(length), length <= 38) << length;
  }
  EXPECT_FALSE(menu::title_placeable(100000));
}

// The three answers are independent: 14 is playable but does not fit, -3 fits but is not playable,
// and 2.6 is not playable although it is above 1.
TEST(MenuLayout, TheLevelBoxScrollsFromTwelveAndLeavesTheScreenFromFourteenLevels) {
  const struct {
    float count;
    bool playable, scrolls, fits;
  } cases[] = {{1, true, false, true},     {11, true, false, true},      {12, true, true, true},
               {13, true, true, true},     {14, true, true, false},      {0, false, false, true},
               {0.5f, false, false, true}, {2.6f, false, false, true},   {-3, false, false, true},
               {40000, true, true, false}, {-40000, false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(menu::level_count_playable(c.count), c.playable) << c.count;
    EXPECT_EQ(menu::level_menu_scrolls(c.count), c.scrolls) << c.count;
    EXPECT_EQ(menu::level_menu_fits(c.count), c.fits) << c.count;
  }
  EXPECT_EQ(menu::level_box_bottom_row(13), 25);
}

TEST(MenuLayout, BoxRowsAreBlockCharactersAroundTheirInside) {
  EXPECT_EQ(menu::box_top(3), "\xDB\xDF\xDF\xDF\xDB");
  EXPECT_EQ(menu::box_side(3), "\xDB   \xDB");
  EXPECT_EQ(menu::box_bottom(3), "\xDB\xDC\xDC\xDC\xDB");
  // The two side cells add 2 to the inside width, so the insides are 15 and 25.
  EXPECT_EQ(menu::box_top(menu::main_box_inside).size(), 17u);
  EXPECT_EQ(menu::box_side(menu::level_box_inside).size(), 27u);
}

TEST(LevelTableRows, TheGameUsesTheWholeRowsUpToTheCount) {
  const struct {
    float count;
    std::size_t rows;
  } cases[] = {{0, 0}, {0.5f, 0}, {1, 1}, {2.6f, 2}, {3, 3}};
  for (const auto& c : cases) {
    LevelTable table;
    table.level_count = c.count;
    // Five rows exceed each count tried, so the result must come from the count and not from the
    // vector's size.
    table.rows.resize(5);
    EXPECT_EQ(table.used_rows(), c.rows) << c.count;
  }
}

}  // namespace
}  // namespace quorvex
