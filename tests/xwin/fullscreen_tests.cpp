// Full screen with a window manager and without one (a kiosk, a bare X server): the window
// covers the screen with the picture centred at 4:3, and comes back to the size it had, the
// picture filling it again, whether full screen was asked for at the start or by Alt+Enter.

#include <gtest/gtest.h>

#include <thread>

#include "tests/sdl/case_names.h"
#include "tests/xwin/window_game.h"

namespace quorvex::xwin {

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

namespace {

using namespace std::chrono_literals;

struct FullscreenCase {
  const char* what;
  bool window_manager;
  bool at_start;  // --fullscreen, else Alt+Enter in the main menu
};

// Waits until the window has the geometry wanted; the last one seen.
std::optional<Geometry> wait_for_geometry(WindowGame& game,
                                          const std::function<bool(const Geometry&)>& wanted) {
  std::optional<Geometry> g;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    g = game.geometry();
    if (g && wanted(*g)) break;
    std::this_thread::sleep_for(20ms);
  }
  return g;
}

// Rows of the screenshot in which every sampled pixel is black.
int black_rows(const Screenshot& shot, int from, int to) {
  int rows = 0;
  for (int y = from; y < to; ++y) {
    bool black = true;
    for (int x = 0; x < shot.width && black; x += 7) {
      const std::size_t at = (static_cast<std::size_t>(y) * shot.width + x) * 3;
      black = shot.rgb[at] == 0 && shot.rgb[at + 1] == 0 && shot.rgb[at + 2] == 0;
    }
    rows += black;
  }
  return rows;
}

class Fullscreen : public ::testing::TestWithParam<FullscreenCase> {};

TEST_P(Fullscreen, FillsTheScreenCentredAndComesBackToItsSize) {
  const FullscreenCase& c = GetParam();
  GameOptions options;
  options.window_manager = c.window_manager;
  if (c.at_start) options.arguments = {"--fullscreen"};
  WindowGame game(options);
  ASSERT_TRUE(game.reach_main_menu());
  const Geometry screen = game.screen();
  std::optional<Geometry> windowed;
  if (!c.at_start) {
    windowed = game.geometry();
    ASSERT_TRUE(windowed);
    ASSERT_NE(*windowed, screen);
    ASSERT_TRUE(game.type({"alt+Return"}));
  }
  const auto full = wait_for_geometry(game, [&](const Geometry& g) { return g == screen; });
  ASSERT_TRUE(full);
  ASSERT_EQ(*full, screen);
  // 960 x 768 shows the picture 960 x 720, with bars of 24 rows above and below.
  const auto shown = game.wait_for(main_menu_showing, "the main menu in full screen");
  ASSERT_TRUE(shown);
  EXPECT_EQ(black_rows(shown->shot(), 0, 24), 24);
  EXPECT_EQ(black_rows(shown->shot(), 744, 768), 24);
  EXPECT_EQ(black_rows(shown->shot(), 24, 744), 0);

  ASSERT_TRUE(game.type({"alt+Return"}));
  const auto back = wait_for_geometry(game, [&](const Geometry& g) { return g != screen; });
  ASSERT_TRUE(back);
  ASSERT_NE(*back, screen);
  if (windowed) {
    EXPECT_EQ(back->width, windowed->width);
    EXPECT_EQ(back->height, windowed->height);
  }
  EXPECT_EQ(back->width * 3, back->height * 4) << *back;
  // The picture fills the 4:3 window again: no bar, nothing drawn for another size.
  const auto again = game.wait_for(
      [](const GameScreen& s) {
        return main_menu_showing(s) && black_rows(s.shot(), 0, s.shot().height) == 0;
      },
      "the main menu filling the window again");
  EXPECT_TRUE(again);
  EXPECT_EQ(game.close_window().status, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, Fullscreen,
                         ::testing::Values(FullscreenCase{"bare X, Alt+Enter", false, false},
                                           FullscreenCase{"bare X, from the start", false, true},
                                           FullscreenCase{"openbox, Alt+Enter", true, false},
                                           FullscreenCase{"openbox, from the start", true, true}),
                         sdl::CaseName{});

}  // namespace
}  // namespace quorvex::xwin
