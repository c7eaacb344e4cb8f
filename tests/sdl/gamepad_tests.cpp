#include "hosts/sdl/keys/gamepads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/keys/player_keys.h"
#include "tests/sdl/virtual_pad.h"

namespace quorvex::sdl {
namespace {

// A pad plugged in as the test goes on: a failure of SDL's fails the test.
class VirtualPad : public testing::VirtualPad {
 public:
  VirtualPad(const char* name, Uint16 product) : testing::VirtualPad(name, product) {
    EXPECT_TRUE(ok()) << SDL_GetError();
  }
  void plug() { ASSERT_TRUE(testing::VirtualPad::plug()) << SDL_GetError(); }
};

class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }

  // Every event SDL has: the pads' handled, the presses they gave.
  static std::vector<KeyPress> pump(Gamepads& pads) {
    std::vector<KeyPress> presses;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) pads.handle(e, presses);
    return presses;
  }
  static std::vector<std::string> entries(const std::vector<KeyPress>& presses) {
    std::vector<std::string> out;
    for (const KeyPress& p : presses) {
      out.push_back(p.kind == KeyPress::Kind::entry ? std::string(p.entry) : "(press)");
    }
    return out;
  }
  static std::string key(int player, Turn t) { return std::string(turn_key(player, t)); }
};

TEST_F(GamepadTest, TheFirstPadConnectedPlaysPlayerOneInEitherPlugOrder) {
  for (const bool red_first : {true, false}) {
    std::vector<std::string> said;
    Gamepads pads({false, false}, [&](const std::string& line) { said.push_back(line); });
    ASSERT_TRUE(pads.available());
    std::optional<VirtualPad> red, blue;
    if (red_first) red.emplace("Red pad", 1);
    blue.emplace("Blue pad", 2);
    if (!red_first) red.emplace("Red pad", 1);
    pump(pads);
    EXPECT_EQ(pads.player_of(red->id()), red_first ? 1 : 2);
    EXPECT_EQ(pads.player_of(blue->id()), red_first ? 2 : 1);
    red->press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    blue->press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    const int red_player = red_first ? 1 : 2, blue_player = 3 - red_player;
    EXPECT_EQ(entries(pump(pads)), (std::vector<std::string>{key(red_player, Turn::anticlockwise),
                                                             key(blue_player, Turn::clockwise)}));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[red_first ? 0 : 1],
              "gamepad \"Red pad\" plays player " + std::to_string(red_player));
  }
}

TEST_F(GamepadTest, ARepluggedPadKeepsItsPlayerWhateverOrderThePadsComeBackIn) {
  Gamepads pads;
  VirtualPad red("Red pad", 1), blue("Blue pad", 2);
  pump(pads);
  ASSERT_EQ(pads.player_of(red.id()), 1);
  red.unplug();
  blue.unplug();
  pump(pads);
  // Blue comes back first, to its own place, not to the first one.
  blue.plug();
  pump(pads);
  EXPECT_EQ(pads.player_of(blue.id()), 2);
  red.plug();
  pump(pads);
  EXPECT_EQ(pads.player_of(red.id()), 1);
  // A new pad while blue is away takes the only free place; blue, back, then plays nobody.
  blue.unplug();
  VirtualPad green("Green pad", 3);
  pump(pads);
  EXPECT_EQ(pads.player_of(green.id()), 2);
  blue.plug();
  pump(pads);
  EXPECT_EQ(pads.player_of(blue.id()), 0);
  blue.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  EXPECT_EQ(entries(pump(pads)), std::vector<std::string>{"(press)"});
}

TEST_F(GamepadTest, APadAlonePlaysTheOnlyPlayerTheComputerDoesNotSteer) {
  Gamepads pads({true, false});
  VirtualPad pad("Lone pad", 1);
  pump(pads);
  EXPECT_EQ(pads.player_of(pad.id()), 2);
  pad.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  EXPECT_EQ(entries(pump(pads)), std::vector<std::string>{key(2, Turn::clockwise)});
}

TEST_F(GamepadTest, TheStickTurnsOncePerPushAndNotInsideTheDeadZone) {
  Gamepads pads;
  VirtualPad pad("Pad", 1);
  pump(pads);
  const std::string left = key(1, Turn::anticlockwise), right = key(1, Turn::clockwise);
  struct Step {
    Sint16 x;
    std::vector<std::string> gives;
  };
  const Step steps[] = {
      {Gamepads::kDeadZone, {}},       // a small push is no push
      {Gamepads::kPushed - 1, {}},     // nor is one short of half the travel
      {Gamepads::kPushed, {right}},    // half way: one turn
      {32767, {}},                     // further along the same push: none more
      {Gamepads::kDeadZone, {}},       // on the way back, not yet in the middle
      {20000, {}},                     // so this is still the first push
      {0, {}},                         // back in the middle
      {30000, {right}},                // a second push
      {-32768, {left}},                // straight across: a push the other way
      {-Gamepads::kDeadZone + 1, {}},  // back inside the dead zone
      {-20000, {left}},
  };
  for (const Step& step : steps) {
    pad.stick(SDL_CONTROLLER_AXIS_LEFTX, step.x);
    EXPECT_EQ(entries(pump(pads)), step.gives) << "stick at " << step.x;
  }
}

TEST_F(GamepadTest, ButtonsGiveTheMenusKeysAndEveryOtherButtonEndsAWait) {
  Gamepads pads;
  VirtualPad pad("Pad", 1);
  pump(pads);
  const struct {
    SDL_GameControllerButton button;
    std::string gives;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, std::string(up_key())},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, std::string(down_key())},
      {SDL_CONTROLLER_BUTTON_A, "\r"},
      {SDL_CONTROLLER_BUTTON_B, "\x1b"},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, key(1, Turn::anticlockwise)},
      {SDL_CONTROLLER_BUTTON_X, "(press)"},
      {SDL_CONTROLLER_BUTTON_START, "(press)"},
  };
  for (const auto& c : cases) {
    pad.press(c.button);
    EXPECT_EQ(entries(pump(pads)), std::vector<std::string>{c.gives})
        << SDL_GameControllerGetStringForButton(c.button);
  }
  pad.stick(SDL_CONTROLLER_AXIS_LEFTY, -30000);
  EXPECT_EQ(entries(pump(pads)), std::vector<std::string>{std::string(up_key())});
}

}  // namespace
}  // namespace quorvex::sdl
