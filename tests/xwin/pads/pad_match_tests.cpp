// Two gamepads play a whole match in the real window on a virtual X server: the game runs
// here, in this process, so that its pads can be SDL's virtual joysticks, plugged and
// pressed by the test as a player plugs and presses a pad. The test reads the game's screen
// memory to see where the game is, and sends only pad presses: the menus, the turns, all of
// it.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "flow/game.h"
#include "hosts/sdl/sdl_run.h"
#include "hosts/sdl/waiting/event_wait.h"
#include "platform/machine.h"
#include "tests/fixture_data.h"
#include "tests/sdl/virtual_pad.h"
#include "tests/xwin/x_server.h"

// SDL's X11 driver and Xlib keep allocations to the end of the process, which LeakSanitizer
// would report without a frame of ours; the game's own leaks are checked in its own process
// by the other window tests.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace quorvex::xwin {
namespace {

namespace fs = std::filesystem;

// A pad whose presses wait their turn: down at one pass of the host, up at the next, so
// that SDL sees the button go down and up in two updates.
class VirtualPad : public testing::VirtualPad {
 public:
  using testing::VirtualPad::VirtualPad;
  void press(SDL_GameControllerButton button) {
    steps_.push_back({button, true});
    steps_.push_back({button, false});
  }
  bool busy() const { return !steps_.empty(); }
  // One step a pass.
  void step() {
    if (steps_.empty()) return;
    set(steps_.front().first, steps_.front().second);
    steps_.pop_front();
  }

 private:
  std::deque<std::pair<SDL_GameControllerButton, bool>> steps_;
};

// Pixels of a colour in rows y0 to y1 of the graphics screen.
int count(const VideoMemory& video, int colour, int y0 = 0, int y1 = 199) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = 0; x < 320; ++x) n += video.pixel(static_cast<std::size_t>(y) * 320 + x) == colour;
  }
  return n;
}

// A menu waits with no deadline, and SDL gives no descriptor for a pad: the wait must still
// end for a pad that has no device of its own to wait on (SDL's virtual pads, as some
// drivers' pads), so that its presses are read; else it would sleep until an X event came.
TEST(PadWake, AWaitWithoutADeadlineEndsForAPadWithoutADevice) {
  XServer x(320, 240);
  setenv("DISPLAY", x.name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  sdl::EventWait events;
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("pads", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  events.watch(window);
  // Until the window's own events are all in and a wait runs to its deadline.
  bool quiet = false;
  for (int i = 0; i < 50 && !quiet; ++i) {
    events.pump();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    quiet = !events.wait(sdl::EventWait::now_us() + 300'000);
  }
  ASSERT_TRUE(quiet) << "the X connection never went quiet";
  {
    VirtualPad pad("Pad one", 1);
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    events.pump();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_TRUE(events.wait(std::nullopt));
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
}

TEST(TwoPads, PlayAMatchInTheWindowFromTheMenusToTheWinner) {
  XServer x(960, 768);
  setenv("DISPLAY", x.name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  std::string dir_pattern = (fs::temp_directory_path() / "quorvex-pads-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir_pattern.data()), nullptr);
  const fs::path data = dir_pattern;
  testing::write_fixture_data(data);

  sdl::SdlOptions options;
  options.data_directory = data;
  options.melt_steps_per_second = 0;
  options.renderer = sdl::RendererChoice::surface;
  options.verbose = true;

  const VideoMemory* video = nullptr;
  std::unique_ptr<VirtualPad> one, two;
  const testing::FixtureLevel level;
  const int colour1 = static_cast<int>(level.colour1), colour2 = static_cast<int>(level.colour2);
  // Who survives each round: player 2 turns in the first (player 1 crashes), player 1 in
  // the three after it, so that player 2 loses all three lives and player 1 wins.
  const int survivors[] = {2, 1, 1, 1};
  enum class Stage { title, level_menu, round_starting, round_played, crashed, game_over, done };
  Stage stage = Stage::title;
  int round = 0;
  std::vector<std::string> outcomes;  // per round: which trails turned
  bool cursor_hidden_in_round = false;
  std::string failure;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  sdl::RunHooks hooks;
  hooks.each_pass = [&] {
    if (failure.empty() && std::chrono::steady_clock::now() > deadline) {
      failure = "the match did not end within a minute, at round " + std::to_string(round + 1);
    }
    if (!one) {
      // Plugged once the window is up: pad one first, so it gets player 1.
      one = std::make_unique<VirtualPad>("Pad one", 1);
      two = std::make_unique<VirtualPad>("Pad two", 2);
      if (!one->ok() || !two->ok()) failure = std::string("no virtual pads: ") + SDL_GetError();
    }
    if (!failure.empty() || video == nullptr) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      if (!failure.empty()) SDL_PushEvent(&quit);
      return;
    }
    one->step();
    two->step();
    if (one->busy() || two->busy()) return;
    const VideoMemory& v = *video;
    const bool graphics = v.mode() == DisplayMode::graphics;
    const bool crash_box = graphics && count(v, 255, 72, 95) > 500;
    const bool game_over = crash_box && count(v, 255, 104, 135) > 500;
    switch (stage) {
      case Stage::title:
        // The main menu's box on the title picture: pad two's south button is Enter.
        if (graphics && count(v, testing::title_colour) > 20000 && count(v, 220, 104, 143) > 500) {
          two->press(SDL_CONTROLLER_BUTTON_A);
          stage = Stage::level_menu;
        } else if (graphics && count(v, testing::logo_colour) > 40000) {
          one->press(SDL_CONTROLLER_BUTTON_START);  // any button ends the logo's wait
        }
        break;
      case Stage::level_menu:
        if (graphics && count(v, 143, 80, 103) > 500) {
          one->press(SDL_CONTROLLER_BUTTON_A);
          stage = Stage::round_starting;
        }
        break;
      case Stage::round_starting:
        // Both worms have moved: the surviving player's pad turns twice, to head up.
        if (graphics && !crash_box && v.pixel(0) == testing::field_colour &&
            count(v, colour1) > 0 && count(v, colour2) > 0) {
          VirtualPad& pad = survivors[round] == 1 ? *one : *two;
          pad.press(round % 2 == 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT
                                   : SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
          pad.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
          stage = Stage::round_played;
        }
        break;
      case Stage::round_played:
        if (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE) cursor_hidden_in_round = true;
        if (crash_box) {
          // A worm that went straight stays on its start row (50, 150); one that turned
          // twice heads up and leaves it.
          const bool up1 = count(v, colour1, 0, 45) > 0, up2 = count(v, colour2, 0, 145) > 0;
          outcomes.push_back(std::string(up1 ? "1 turned" : "1 straight") + ", " +
                             (up2 ? "2 turned" : "2 straight"));
          ++round;
          stage = game_over ? Stage::game_over : Stage::crashed;
        }
        break;
      case Stage::crashed:
        if (game_over) {
          stage = Stage::game_over;
        } else if (!crash_box && round < 4) {
          stage = Stage::round_starting;
        }
        break;
      case Stage::game_over: {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        stage = Stage::done;
        break;
      }
      case Stage::done:
        break;
    }
  };

  ::testing::internal::CaptureStderr();
  const int status = sdl::run_with(
      options,
      [&](Machine& m) {
        video = &m.video();
        run_game(m);
      },
      hooks);
  const std::string said = ::testing::internal::GetCapturedStderr();
  fs::remove_all(data);
  one.reset();
  two.reset();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(status, 0);
  EXPECT_NE(said.find("quorvex: gamepad \"Pad one\" plays player 1\n"), std::string::npos) << said;
  EXPECT_NE(said.find("quorvex: gamepad \"Pad two\" plays player 2\n"), std::string::npos) << said;
  EXPECT_EQ(outcomes, (std::vector<std::string>{"1 straight, 2 turned", "1 turned, 2 straight",
                                                "1 turned, 2 straight", "1 turned, 2 straight"}));
  // Player 2's third loss ends the match with the game-over box.
  EXPECT_EQ(stage, Stage::done);
  EXPECT_TRUE(cursor_hidden_in_round);
}

}  // namespace
}  // namespace quorvex::xwin
