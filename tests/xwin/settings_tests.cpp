// The settings a player asked to keep, in the real game: --remember writes them into the
// config home, the next start plays with them, --forget removes them, a broken file is named
// and the game starts without it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A home of the test's own, removed with it.
class ScratchHome {
 public:
  explicit ScratchHome(const std::string& what)
      : path_(fs::temp_directory_path() / ("quorvex-" + what + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchHome() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Whether the window comes to cover the screen (full screen) within a while.
bool comes_to_fill_the_screen(WindowGame& game) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto g = game.geometry();
    if (g && g->width == game.screen().width && g->height == game.screen().height) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether stderr says the setting came from line N of the file, for some N. (The harness gives
// --melt-rate, and --renderer under a sanitizer, on every command line, which the file keeps
// too when they come with --remember.)
bool said_from_file(const std::string& said, const fs::path& file, const std::string& setting) {
  const std::string start = "quorvex: " + file.string() + " line ";
  for (std::size_t at = said.find(start); at != std::string::npos; at = said.find(start, at + 1)) {
    const std::size_t colon = said.find(": ", at + start.size());
    if (colon != std::string::npos &&
        said.compare(colon + 2, setting.size() + 1, setting + "\n") == 0) {
      return true;
    }
  }
  return false;
}

TEST(KeptSettings, RememberKeepsThemInTheHomeTheNextStartPlaysWithThemAndForgetRemovesThem) {
  const ScratchHome home("settings-home");
  // The default place: ~/.config/quorvex/settings.
  const std::vector<std::pair<std::string, std::optional<std::string>>> environment = {
      {"HOME", home.path().string()}, {"XDG_CONFIG_HOME", std::nullopt}};
  const fs::path file = home.path() / ".config" / "quorvex" / "settings";
  {
    // A one-off option given with them is not kept.
    WindowGame game({.arguments = {"--fullscreen", "--keys", "1=Q,E", "--skill", "hard", "--quiet",
                                   "--record", home.path().string(), "--remember"},
                     .environment = environment});
    ASSERT_TRUE(game.wait_for_window()) << game.error_output();
    EXPECT_TRUE(comes_to_fill_the_screen(game));
    EXPECT_EQ(game.close_window().status, 0);
    EXPECT_TRUE(holds(game.error_output(), "quorvex: kept in " + file.string() + ": "))
        << game.error_output();
  }
  const std::string kept = read_file(file);
  EXPECT_TRUE(holds(kept, "\n--fullscreen\n--keys 1=Q,E\n--skill hard\n--quiet\n")) << kept;
  EXPECT_FALSE(holds(kept, "--record")) << kept;
  EXPECT_FALSE(holds(kept, "--data")) << kept;
  {
    WindowGame game({.arguments = {"--verbose"}, .environment = environment});
    ASSERT_TRUE(game.reach_main_menu()) << game.error_output();
    EXPECT_TRUE(comes_to_fill_the_screen(game));
    EXPECT_EQ(game.close_window().status, 0);
    const std::string said = game.error_output();
    for (const std::string setting : {"--fullscreen", "--keys 1=Q,E", "--quiet"}) {
      EXPECT_TRUE(said_from_file(said, file, setting)) << setting << "\n" << said;
    }
    // A skill is for the games against the computer.
    EXPECT_TRUE(said_from_file(said, file, "--skill hard not used: the computer plays no seat"))
        << said;
    EXPECT_TRUE(
        said_from_file(said, file, "--melt-rate 0 not used: the command line gives --melt-rate 0"))
        << said;
  }
  EXPECT_EQ(read_file(file), kept);  // read, not written
  {
    WindowGame game({.arguments = {"--forget"}, .environment = environment});
    ASSERT_TRUE(game.reach_main_menu()) << game.error_output();
    EXPECT_FALSE(comes_to_fill_the_screen(game));
    EXPECT_EQ(game.close_window().status, 0);
    EXPECT_EQ(game.error_output(), "quorvex: forgot the settings in " + file.string() + "\n");
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST(KeptSettings, ABrokenFileIsNamedWithItsLineAndTheGameStartsWithoutIt) {
  const ScratchHome config("settings-config");
  const fs::path file = config.path() / "quorvex" / "settings";
  fs::create_directories(file.parent_path());
  const std::string broken = "--fullscreen\n--join 192.0.2.1\n";
  std::ofstream(file) << broken;
  const std::vector<std::pair<std::string, std::optional<std::string>>> environment = {
      {"XDG_CONFIG_HOME", config.path().string()}};
  {
    WindowGame game({.environment = environment});
    ASSERT_TRUE(game.reach_main_menu()) << game.error_output();
    EXPECT_FALSE(comes_to_fill_the_screen(game));
    EXPECT_EQ(game.close_window().status, 0);
    EXPECT_EQ(game.error_output(), "quorvex: " + file.string() +
                                       " line 2: '--join' is not an option the settings keep "
                                       "(those are --fullscreen, --renderer, --keys, --skill, "
                                       "--screenshot-dir, --quiet, --melt-rate); starting "
                                       "without the settings file\n");
  }
  {
    // A value the game refuses; and --remember does not overwrite the player's file.
    std::ofstream(file) << "--keys 1=Q,E\n--keys 2=Q,L\n";
    WindowGame game({.arguments = {"--fullscreen", "--remember"}, .environment = environment});
    EXPECT_EQ(game.wait_for_end(5s).status, 2);
    EXPECT_TRUE(holds(game.error_output(),
                      file.string() + " line 2: --keys: Q is given twice, for player 1 and for "
                                      "player 2; --remember does not replace it"))
        << game.error_output();
    EXPECT_EQ(read_file(file), "--keys 1=Q,E\n--keys 2=Q,L\n");
  }
  {
    // A command line the game refuses keeps nothing, and says nothing of the settings.
    fs::remove(file);
    WindowGame game({.arguments = {"--fullscreen", "--remember", "--renderer", "fancy"},
                     .environment = environment});
    EXPECT_EQ(game.wait_for_end(5s).status, 2);
    EXPECT_TRUE(game.error_output().starts_with(
        "quorvex: --renderer takes auto, gpu or surface, not fancy\n"))
        << game.error_output();
    EXPECT_FALSE(fs::exists(file));
  }
}

}  // namespace
}  // namespace quorvex::xwin
