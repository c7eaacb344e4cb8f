#pragma once
// The real game in its window on a virtual X server of its own, over a fixture data
// directory, with what a player sees (the screen read back into the fixture's colour
// indices), the keys a player types and the close a window manager asks for.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixture_data.h"
#include "tests/xwin/child_process.h"
#include "tests/xwin/x_server.h"

namespace quorvex::xwin {

// A screenshot as the game's screen: each pixel the fixture palette's index nearest to its
// colour, or none when it lies between colours (the scaler's blend at an edge, or text-screen
// colours).
class GameScreen {
 public:
  explicit GameScreen(Screenshot shot);
  // Pixels of the colour index, over the whole screen or in the game's rows y0 to y1.
  int count(int index) const { return count(index, 0, 199); }
  int count(int index, int y0, int y1) const;
  // Most of the screen is this index: a one-colour fixture picture is showing.
  bool shows(int index) const { return count(index) * 10 > samples_ * 6; }
  // The text screen with something written on it: black, with glyphs in colours that are
  // not the fixture palette's.
  bool shows_text() const { return count(0) * 10 > samples_ * 8 && count(-1) > 100; }
  const Screenshot& shot() const { return shot_; }

 private:
  Screenshot shot_;
  std::vector<int> rows_;  // per sample: the game row it lies in
  std::vector<int> indices_;
  int samples_ = 0;
};

struct GameOptions {
  testing::FixtureOptions data = {};
  std::string melt_rate = "0";  // the fastest, where no test waits for a melt
  bool terminal = false;        // standard output on a terminal
  // Changes to the data directory after the fixture is written (a broken file).
  std::function<void(const std::filesystem::path&)> spoil = nullptr;
  std::vector<std::string> arguments = {};  // more for the game's command line
  bool window_manager = false;              // a window manager (openbox) on the X server
  std::string title = "Quorvex";            // of the window to find
  // Variables set (a value) or removed (none) in the game's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
  std::string binary = QUORVEX_GAME_PATH;  // the game to start
  // An X server shared with another game's window (a network game's two machines); none:
  // one of its own.
  std::shared_ptr<XServer> x_server = nullptr;
};

// How the program ended after a test asked it to.
struct Ending {
  std::optional<int> status;  // none: it did not end within the limit
  std::chrono::milliseconds after{0};
};

class WindowGame {
 public:
  explicit WindowGame(const GameOptions& options);
  ~WindowGame();

  // Waits for the game's window; false when it did not appear in time.
  bool wait_for_window(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Looks at the window until what is wanted shows, the program ends or the limit passes.
  // On failure, the last screenshot is kept in the test's directory for a person to see.
  std::optional<GameScreen> wait_for(const std::function<bool(const GameScreen&)>& wanted,
                                     const std::string& what,
                                     std::chrono::milliseconds limit = std::chrono::seconds(10));
  // As wait_for, typing `key` each time `skip` shows and the screen has stayed so for a while
  // (the key may have landed in a melt, which swallows it).
  std::optional<GameScreen> wait_skipping(
      const std::function<bool(const GameScreen&)>& wanted,
      const std::function<bool(const GameScreen&)>& skip, const std::string& key,
      const std::string& what, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // From start-up to the main menu, skipping the logo's and the title's waits with a key.
  std::optional<GameScreen> reach_main_menu();
  bool type(const std::vector<std::string>& keys);
  bool hold_key(const std::string& key, bool down);
  bool resize(int width, int height);
  bool move(int x, int y);
  std::optional<GameScreen> look();
  // The window's place and size on the screen, and the screen's.
  std::optional<Geometry> geometry();
  Geometry screen() const { return {0, 0, x_->width(), x_->height()}; }
  // The window's title as it stands ("Quorvex", "Quorvex - paused").
  std::string title();

  // The window manager's close request, then the wait for the program's end.
  Ending close_window(std::chrono::milliseconds limit = std::chrono::seconds(2));
  Ending signal(int number, std::chrono::milliseconds limit = std::chrono::seconds(2));
  Ending wait_for_end(std::chrono::milliseconds limit);

  std::string error_output() const;  // what the program wrote on stderr so far
  const std::filesystem::path& directory() const { return dir_; }  // holds data/
  std::string terminal_output() { return game_->terminal_output(); }
  ChildProcess& process() { return *game_; }

 private:
  bool with_window(const std::function<bool(XWindowId)>& action);

  std::filesystem::path dir_;
  std::shared_ptr<XServer> x_;
  bool shared_ = false;  // the server holds another game's window too
  std::unique_ptr<ChildProcess> game_;
  std::optional<XWindowId> window_;
  std::string title_;
};

// A file's bytes, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A game log played by quorvex-tool run in `dir` (a game's directory, which holds data/):
// its exit status (none when it did not end in time), its stderr and the screen it ended on.
struct LogRun {
  std::optional<int> status;
  std::string error_output;
  std::string screen;
};
LogRun run_log_on_virtual_machine(const std::filesystem::path& dir,
                                  const std::filesystem::path& log);

// The fixture's level with both worms far from the left border, heading for it: more than
// 15 seconds to play before either crashes.
testing::FixtureOptions long_duel();

// The fixture's screens, as GameScreen predicates.
bool main_menu_showing(const GameScreen& s);
bool level_menu_showing(const GameScreen& s);
// Both trails of the fixture's level in their colours.
bool both_worms_moving(const GameScreen& s);
// The crash box (text colour 255, rows 10 to 12) and the game-over box below it (rows 14 to
// 17), both in the 8-pixel text rows of the 320 x 200 screen.
bool crash_box_showing(const GameScreen& s);
bool game_over_box_showing(const GameScreen& s);

}  // namespace quorvex::xwin
