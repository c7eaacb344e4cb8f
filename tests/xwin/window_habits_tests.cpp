// The window's habits a player meets beyond the game: the key test, and a home directory the
// window leaves as it found it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Pixels of one colour in a screenshot.
int pixels_of(const Screenshot& shot, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  int n = 0;
  for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
    n += shot.rgb[i] == r && shot.rgb[i + 1] == g && shot.rgb[i + 2] == b;
  }
  return n;
}

TEST(KeyTest, ShowsAKeyWhileItIsDownAndEscEndsIt) {
  GameOptions options;
  options.arguments = {"--key-test"};
  options.title = "Quorvex key test";
  WindowGame test(options);
  ASSERT_TRUE(test.wait_for_window());
  // A key down shows in a green box (the text screen's green, 0 170 0), and the player's
  // key it is lights up too.
  const auto green = [](const GameScreen& s) { return pixels_of(s.shot(), 0, 170, 0); };
  auto shown = test.look();
  ASSERT_TRUE(shown);
  const int before = green(*shown);
  ASSERT_TRUE(test.type({"space"}));  // gives the window the focus
  ASSERT_TRUE(test.hold_key("d", true));
  const auto held =
      test.wait_for([&](const GameScreen& s) { return green(s) > before + 500; }, "the D key down");
  ASSERT_TRUE(test.hold_key("d", false));
  EXPECT_TRUE(held);
  test.wait_for([&](const GameScreen& s) { return green(s) <= before; }, "no key down");
  ASSERT_TRUE(test.type({"Escape"}));
  const Ending end = test.wait_for_end(5s);
  EXPECT_EQ(end.status, 0) << test.error_output();
  EXPECT_EQ(test.error_output(), "");
}

TEST(WindowHome, PlayingWritesNothingIntoTheHomeDirectory) {
  const fs::path home = fs::temp_directory_path() / ("quorvex-home-" + std::to_string(getpid()));
  fs::create_directories(home);
  GameOptions options;
  options.environment = {{"HOME", home.string()},
                         {"XDG_CONFIG_HOME", std::nullopt},
                         {"XDG_CACHE_HOME", std::nullopt},
                         {"XDG_DATA_HOME", std::nullopt}};
  {
    WindowGame game(options);
    ASSERT_TRUE(game.reach_main_menu());
    game.type({"alt+Return"});
    game.wait_for(main_menu_showing, "the main menu in full screen");
    game.type({"alt+Return", "Return"});
    game.wait_for(level_menu_showing, "the level menu");
    EXPECT_EQ(game.close_window().status, 0);
  }
  std::string found;
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    found += entry.path().string() + "\n";
  }
  fs::remove_all(home);
  EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace quorvex::xwin
