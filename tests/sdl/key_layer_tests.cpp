#include "hosts/sdl/keys/key_layer.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::sdl {
namespace {

// The layer resolves names on the keyboard's layout, which SDL's video sets up: the dummy
// driver's is the US layout.
class KeyLayerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }

  static SDL_KeyboardEvent key(SDL_Scancode code, bool repeat = false, Uint16 mod = KMOD_NONE) {
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.state = SDL_PRESSED;
    e.repeat = repeat ? 1 : 0;
    e.keysym.scancode = code;
    e.keysym.sym = SDL_GetKeyFromScancode(code);
    e.keysym.mod = mod;
    return e;
  }
  // What a press of the key gives, "(nothing)" when it queues nothing.
  static std::string gives(KeyLayer& layer, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    const SDL_KeyboardEvent e = key(code, false, mod);
    const KeyPress p = layer.key_down(e);
    layer.key_up(e);
    return p.kind == KeyPress::Kind::entry ? std::string(p.entry) : "(nothing)";
  }
  static KeyChoices choose(std::initializer_list<const char*> values) {
    KeyChoices choices;
    for (const char* v : values) EXPECT_EQ(add_key_choice(v, choices), "") << v;
    return choices;
  }
};

const std::string kLeft = std::string{'\0', 'K'}, kRight = std::string{'\0', 'M'};

TEST_F(KeyLayerTest, ChosenKeysSendTheTurnKeysAndOwnKeysKeepWorkingUnlessTaken) {
  KeyLayer layer(choose({"1=Q,E", "2=KP_4,KP_6"}));
  EXPECT_EQ(gives(layer, SDL_SCANCODE_Q), "a");
  EXPECT_EQ(gives(layer, SDL_SCANCODE_E, KMOD_LSHIFT), "d");
  EXPECT_EQ(gives(layer, SDL_SCANCODE_KP_4, KMOD_NUM), kLeft);
  EXPECT_EQ(gives(layer, SDL_SCANCODE_KP_6, KMOD_NUM), kRight);
  // The players' own keys as before.
  EXPECT_EQ(gives(layer, SDL_SCANCODE_A), "a");
  EXPECT_EQ(gives(layer, SDL_SCANCODE_LEFT), kLeft);
  // Every other key as the keyboard gives it.
  EXPECT_EQ(gives(layer, SDL_SCANCODE_W), "w");

  // Player 2 on A and D: player 1's own keys are taken, so they turn player 2.
  KeyLayer taken(choose({"2=A,D"}));
  EXPECT_EQ(gives(taken, SDL_SCANCODE_A), kLeft);
  EXPECT_EQ(gives(taken, SDL_SCANCODE_D), kRight);
  EXPECT_EQ(gives(taken, SDL_SCANCODE_RIGHT), kRight);
}

TEST_F(KeyLayerTest, KeysAreNamedAsSdlNamesThemOrByTheirConstants) {
  KeyLayer layer(choose({"1=Right Shift,rctrl", "2=keypad 1,kp_3"}));
  EXPECT_EQ(gives(layer, SDL_SCANCODE_RSHIFT), "a");
  EXPECT_EQ(gives(layer, SDL_SCANCODE_RCTRL), "d");
  EXPECT_EQ(gives(layer, SDL_SCANCODE_KP_1), kLeft);
  EXPECT_EQ(gives(layer, SDL_SCANCODE_KP_3), kRight);
  // Or as the game's logs name them.
  KeyLayer logged(choose({"1=PgUp,Del", "2=Ins,PgDn"}));
  EXPECT_EQ(gives(logged, SDL_SCANCODE_PAGEUP), "a");
  EXPECT_EQ(gives(logged, SDL_SCANCODE_DELETE), "d");
  EXPECT_EQ(gives(logged, SDL_SCANCODE_INSERT), kLeft);
  EXPECT_EQ(gives(logged, SDL_SCANCODE_PAGEDOWN), kRight);
  // Player 1 holding Right Ctrl, player 2 presses the Left arrow: still a turn, not Ctrl+Left.
  ASSERT_EQ(layer.key_down(key(SDL_SCANCODE_RCTRL)).entry, "d");
  EXPECT_EQ(layer.key_down(key(SDL_SCANCODE_LEFT, false, KMOD_RCTRL)).entry, kLeft);
}

TEST_F(KeyLayerTest, AKeyGivenTwiceAndOtherMistakesAreRefusedClearly) {
  const struct {
    std::vector<const char*> earlier;
    const char* value;
    const char* refusal;
  } cases[] = {
      {{}, "1=Q,Q", "--keys: Q is given twice"},
      {{"1=Q,D"}, "2=P,Q", "--keys: Q is given twice, for player 1 and for player 2"},
      {{"1=Q,D"}, "1=W,E", "--keys 1 is given twice"},
      {{}, "3=Q,D", "--keys: there are players 1 and 2, not 3"},
      {{},
       "1=Q",
       "--keys takes PLAYER=ANTICLOCKWISE,CLOCKWISE, as 1=Q,D or 2=KP_4,KP_6, not '1=Q'"},
      {{},
       "1=,D",
       "--keys takes PLAYER=ANTICLOCKWISE,CLOCKWISE, as 1=Q,D or 2=KP_4,KP_6, not '1=,D'"},
      {{},
       "Q,D",
       "--keys takes PLAYER=ANTICLOCKWISE,CLOCKWISE, as 1=Q,D or 2=KP_4,KP_6, not 'Q,D'"},
      {{},
       "1=Q,Flux",
       "--keys: no key is named 'Flux' (SDL's names, as Q, 4, Left, Right Shift, Keypad 4 or "
       "KP_4)"},
      {{}, "2=F12,P", "--keys: F12 takes screenshots; choose another key"},
      {{}, "2=O,Return", "--keys: the menus need Return; choose another key"},
      // The names of the game's logs are keys' names too.
      {{}, "1=Enter,E", "--keys: the menus need Enter; choose another key"},
      {{}, "1=Q,Esc", "--keys: the menus need Esc; choose another key"},
  };
  for (const auto& c : cases) {
    KeyChoices choices;
    for (const char* v : c.earlier) ASSERT_EQ(add_key_choice(v, choices), "");
    const KeyChoices before = choices;
    EXPECT_EQ(add_key_choice(c.value, choices), c.refusal) << c.value;
    EXPECT_EQ(choices.players, before.players) << c.value << " changed the choices";
  }
}

TEST_F(KeyLayerTest, AKeyHeldWhenTheFocusGoesRepeatsNoMore) {
  KeyLayer layer;
  EXPECT_EQ(layer.key_down(key(SDL_SCANCODE_D)).entry, "d");
  EXPECT_EQ(layer.key_down(key(SDL_SCANCODE_D, true)).entry, "d");  // held: it repeats
  layer.release_all();
  EXPECT_EQ(layer.key_down(key(SDL_SCANCODE_D, true)).kind, KeyPress::Kind::ignored);
  // Pressed again in the window, it is held again.
  EXPECT_EQ(layer.key_down(key(SDL_SCANCODE_D)).entry, "d");
  EXPECT_EQ(layer.key_down(key(SDL_SCANCODE_D, true)).entry, "d");
}

}  // namespace
}  // namespace quorvex::sdl
