/*
 * Checks the key test screen by drawing it into a VideoMemory and reading the text cells back, not
 * by looking at a window. Each test builds KeyChoices with add_key_choice, whose empty result
 * means the choice was taken, wraps them in a KeyLayer and compares whole rows after
 * draw_key_test.
 */
#include "hosts/sdl/features/key_test.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::sdl {
namespace {

class KeyTestScreen : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }

  std::string row(int r) const {
    std::string text;
    // A cell is two bytes, the character at the even offset and its attribute at the odd one after
    // it: row 6, column 0 starts at byte 960.
    for (int c = 0; c < 80; ++c) text += static_cast<char>(video.text_byte((r * 80 + c) * 2));
    // In a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // the empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // The attribute of the first cell of `what` in row r.
  std::uint8_t attr_of(int r, const std::string& what) const {
    const std::size_t c = row(r).find(what);
    EXPECT_NE(c, std::string::npos) << what << " is not in row " << r << ": " << row(r);
    return video.text_byte((r * 80 + c) * 2 + 1);
  }

  VideoMemory video;
};

TEST_F(KeyTestScreen, ShowsTheKeysDownByTheNamesKeysTakesAndLightsThePlayersKeys) {
  KeyChoices choices;
  ASSERT_EQ(add_key_choice("2=KP_4,KP_6", choices), "");
  const KeyLayer layer(choices);
  draw_key_test(video, {SDL_SCANCODE_D, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_KP_4}, layer);
  EXPECT_EQ(video.mode(), DisplayMode::text);
  EXPECT_EQ(row(9), " Down now: 3 keys");
  // The names keep the order of the list passed in, not scan code order, which would put Keypad 4
  // (92) before Right Shift (229).
  EXPECT_EQ(row(11), "  D   Right Shift   Keypad 4");
  // Player 1's own keys; player 2's chosen ones and own ones beside them, for each turn.
  EXPECT_EQ(row(6), " Player 1  left:  A    right:  D");
  EXPECT_EQ(row(7), " Player 2  left:  Keypad 4   Left    right:  Keypad 6   Right");
  EXPECT_NE(attr_of(6, "D"), attr_of(6, "A"));
  EXPECT_EQ(attr_of(6, "D"), attr_of(7, "Keypad 4"));
  EXPECT_EQ(attr_of(7, "Keypad 6"), attr_of(6, "A"));

  // Drawing again into the same memory must blank the names left from the first call.
  draw_key_test(video, {}, layer);
  EXPECT_EQ(row(9), " Down now: 0 keys");
  EXPECT_EQ(row(11), "");
}

TEST_F(KeyTestScreen, KeysTakenByTheOtherPlayerAreShownOnlyForThem) {
  KeyChoices choices;
  ASSERT_EQ(add_key_choice("2=A,D", choices), "");
  draw_key_test(video, {}, KeyLayer(choices));
  EXPECT_EQ(row(6), " Player 1  left:   right:");
  EXPECT_EQ(row(7), " Player 2  left:  A   Left    right:  D   Right");
}

TEST_F(KeyTestScreen, ChosenKeysAreListedAsGivenUnderTheTurnTheyMake) {
  // Scan codes: E (8) before Q (20), Right Shift (229) after Left Ctrl (224).
  KeyChoices choices;
  ASSERT_EQ(add_key_choice("1=Q,E", choices), "");
  ASSERT_EQ(add_key_choice("2=Right Shift,Left Ctrl", choices), "");
  draw_key_test(video, {}, KeyLayer(choices));
  EXPECT_EQ(row(6), " Player 1  left:  Q   A    right:  E   D");
  EXPECT_EQ(row(7), " Player 2  left:  Right Shift   Left    right:  Left Ctrl   Right");
}

}  // namespace
}  // namespace quorvex::sdl
