// The real game in its window, played as a person plays it: keys typed at the window, the
// screen looked at, the window closed as a window manager closes it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;

// The text a terminal shows for what was written on it: colour sequences dropped, one
// string per row.
std::vector<std::string> terminal_rows(const std::string& output) {
  std::vector<std::string> rows(1);
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E)) ++i;
    } else if (c == '\n') {
      rows.emplace_back();
    } else if (c != '\r') {
      rows.back() += c;
    }
  }
  return rows;
}

TEST(RealWindow, PlayingTheFirstLevelDrawsBothTrailsInTheirColoursUntilTheWindowIsClosed) {
  WindowGame game({.data = long_duel()});
  ASSERT_TRUE(game.reach_main_menu());
  ASSERT_TRUE(game.type({"Return"}));
  ASSERT_TRUE(game.wait_for(level_menu_showing, "the level menu"));
  ASSERT_TRUE(game.type({"Return"}));
  const testing::FixtureLevel level;
  const int colour1 = static_cast<int>(level.colour1), colour2 = static_cast<int>(level.colour2);
  ASSERT_TRUE(game.wait_for(both_worms_moving, "both worms moving"));
  // D turns worm 1 from left to up-left, the left arrow worm 2 from left to down-left: their
  // trails leave the rows they started on (50 and 150).
  ASSERT_TRUE(game.type({"d", "Left"}));
  const auto turned = game.wait_for(
      [&](const GameScreen& s) {
        return s.count(colour1, 0, 44) > 10 && s.count(colour2, 156, 199) > 10;
      },
      "both trails turned");
  ASSERT_TRUE(turned);
  // Each trail in its own colour only: neither colour where the other worm went.
  EXPECT_EQ(turned->count(colour1, 100, 199), 0);
  EXPECT_EQ(turned->count(colour2, 0, 99), 0);

  const Ending end = game.close_window();
  ASSERT_TRUE(end.status) << "still running " << end.after.count() << " ms after the close";
  EXPECT_EQ(*end.status, 0);
  EXPECT_LE(end.after, 1000ms);
  EXPECT_EQ(game.error_output(), "");
}

// The closing text screen stays in the window until a key, as it stays on the terminal.
TEST(RealWindow, QuittingThroughTheMenuLeavesTheClosingScreenInTheWindowAndOnTheTerminal) {
  WindowGame game({.terminal = true});
  ASSERT_TRUE(game.reach_main_menu());
  ASSERT_TRUE(game.type({"Up"}));
  ASSERT_TRUE(game.wait_for(
      [](const GameScreen& s) { return main_menu_showing(s) && s.count(222, 128, 135) > 50; },
      "\"Quit Quorvex\" highlighted"));
  ASSERT_TRUE(game.type({"Return"}));
  ASSERT_TRUE(game.wait_for([](const GameScreen& s) { return s.shows(testing::closing_colour); },
                            "the closing picture"));
  // Only a key after the picture's five seconds goes on.
  std::this_thread::sleep_for(5300ms);
  ASSERT_TRUE(game.type({"space"}));
  // Its blue ground is no colour of the fixture's palette.
  ASSERT_TRUE(game.wait_for([](const GameScreen& s) { return s.shows(-1); },
                            "the closing text screen in the window"));
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(game.wait_for_end(0ms).status) << "the window closed without a key";
  ASSERT_TRUE(game.type({"space"}));
  const Ending end = game.wait_for_end(10s);
  ASSERT_TRUE(end.status) << "the program did not end after a key on the closing screen";
  EXPECT_EQ(*end.status, 0);
  EXPECT_EQ(game.error_output(), "");

  // The screen image is 25 rows of 80 cells on a blue ground, its line on the first row.
  const std::vector<std::string> rows = terminal_rows(game.terminal_output());
  ASSERT_EQ(rows.size(), 25u) << game.terminal_output();
  EXPECT_EQ(rows[0].rfind(testing::screen_image_line, 0), 0u) << rows[0];
  for (const std::string& row : rows) {
    EXPECT_EQ(row.size(), 80u) << '"' << row << '"';
  }
}

}  // namespace
}  // namespace quorvex::xwin
