// The window's habits a player meets beyond the game: the key test, and a home directory the
// window leaves as it found it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// The width and height a PNG file's header gives.
std::pair<int, int> png_size(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> head(24);
  in.read(reinterpret_cast<char*>(head.data()), 24);
  const auto be32 = [&](int at) {
    return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
  };
  return {be32(16), be32(20)};
}

TEST(Screenshots, PrintScreenAndShiftF12SaveTheScreenAndThePictureAsShown) {
  const fs::path shots = fs::temp_directory_path() / ("quorvex-shots-" + std::to_string(getpid()));
  WindowGame game({.arguments = {"--screenshot-dir", shots.string()}});
  ASSERT_TRUE(game.reach_main_menu());
  const auto window = game.geometry();
  ASSERT_TRUE(window);
  ASSERT_TRUE(game.type({"Print"}));
  ASSERT_TRUE(game.type({"shift+F12"}));
  std::vector<std::pair<int, int>> sizes;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (sizes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    sizes.clear();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(shots, ec)) {
      sizes.push_back(png_size(entry.path()));
    }
  }
  fs::remove_all(shots);
  std::sort(sizes.begin(), sizes.end());
  ASSERT_EQ(sizes.size(), 2u) << game.error_output();
  EXPECT_EQ(sizes[0], std::make_pair(320, 200));
  // The window is 4:3, so its picture fills it.
  EXPECT_EQ(sizes[1], std::make_pair(window->width, window->height));
  // The game goes on: the menu takes Enter as before.
  ASSERT_TRUE(game.type({"Return"}));
  EXPECT_TRUE(game.wait_for(level_menu_showing, "the level menu"));
  EXPECT_EQ(game.error_output(), "");
}

TEST(WindowSize, AWindowMadeSmallStillShowsThePictureAtLeast320By240) {
  WindowGame game({.window_manager = true});
  ASSERT_TRUE(game.reach_main_menu());
  ASSERT_TRUE(game.resize(160, 100));
  std::optional<Geometry> g;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  do {
    std::this_thread::sleep_for(50ms);
    g = game.geometry();
  } while (g && g->width > 400 && std::chrono::steady_clock::now() < deadline);
  ASSERT_TRUE(g);
  EXPECT_GE(g->width, 320);
  EXPECT_GE(g->height, 240);
  EXPECT_LE(g->width, 400) << "the window did not take the new size at all";
  // The title under the menu fills the small window (the menu's boxes are too few pixels
  // there for the large window's measures).
  EXPECT_TRUE(game.wait_for([](const GameScreen& s) { return s.shows(testing::title_colour); },
                            "the title in the small window"));
  EXPECT_EQ(game.close_window().status, 0);
}

}  // namespace
}  // namespace quorvex::xwin
