/*
 * Pins the translation of SDL scan codes with modifiers into the strings a BIOS keyboard read
 * gives, and holds it against the browser's table. The KeyTable cases fix single results;
 * every_key then lists the keyboard with SDL code, browser name and position, and one test sends
 * its rows through both translations. The remaining tests separate three outcomes: an entry to
 * queue, a press that queues nothing, and a key that is ignored. Unqualified translate_key and
 * key_position take SDL codes; the ones written with quorvex:: take positions and browser names.
 */
#include "hosts/sdl/keys/key_translation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "devices/keys/dom_keys.h"
#include "tests/sdl/case_names.h"

namespace quorvex::sdl {
namespace {

using Kind = KeyPress::Kind;

struct Case {
  const char* what;
  SDL_Scancode code;
  std::uint16_t mod;
  std::string entry;  // empty: the key queues nothing
};

// The two-byte form of a key without a character: a NUL, then the scan code. The initializer list
// keeps the NUL, at which a string built from a C literal would end. Codes over 127, such as F11's
// 133, may turn negative as char, but the byte compared is the same.
std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

class KeyTable : public testing::TestWithParam<Case> {};

TEST_P(KeyTable, GivesTheBiosKeyString) {
  const Case& c = GetParam();
  const KeyPress press = translate_key(c.code, c.mod);
  // The kind is checked first and ends the case, so a key wrongly taken as ignored is reported as
  // that and not as a differing string.
  ASSERT_EQ(press.kind, Kind::entry) << c.what;
  EXPECT_EQ(press.entry, c.entry) << c.what;
}

// Letters are capital with Shift or Caps Lock but not with both, while digits disregard Caps Lock.
// Num Lock turns the keypad to digits and Shift turns it back to arrows. F1 to F10 run in tens: 59
// to 68 plain, 84 to 93 with Shift, 94 to 103 with Ctrl, 104 to 113 with Alt, so Alt+F4 is 104 + 3
// = 107; F11 and F12 stand apart at 133 and 134. Alt with a letter gives the key's place on the
// keyboard, not its character: A is 30 and D, two keys along, 32.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    testing::Values(
        Case{"a", SDL_SCANCODE_A, KMOD_NONE, "a"},
        Case{"Shift+a", SDL_SCANCODE_A, KMOD_LSHIFT, "A"},
        Case{"Caps Lock d", SDL_SCANCODE_D, KMOD_CAPS, "D"},
        Case{"Caps Lock Shift+d", SDL_SCANCODE_D, KMOD_CAPS | KMOD_RSHIFT, "d"},
        Case{"Caps Lock 1", SDL_SCANCODE_1, KMOD_CAPS, "1"},
        Case{"Shift+1", SDL_SCANCODE_1, KMOD_LSHIFT, "!"},
        Case{"Shift+0", SDL_SCANCODE_0, KMOD_LSHIFT, ")"},
        Case{"0", SDL_SCANCODE_0, KMOD_NONE, "0"},
        Case{"Shift+'", SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, "\""},
        Case{"Shift+/", SDL_SCANCODE_SLASH, KMOD_LSHIFT, "?"},
        Case{"Shift+=", SDL_SCANCODE_EQUALS, KMOD_LSHIFT, "+"},
        Case{"`", SDL_SCANCODE_GRAVE, KMOD_NONE, "`"},
        Case{"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, "\r"},
        Case{"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NUM, "\r"},
        Case{"Ctrl+Enter", SDL_SCANCODE_RETURN, KMOD_LCTRL, "\n"},
        Case{"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, "\x1b"},
        Case{"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, "\b"},
        Case{"Tab", SDL_SCANCODE_TAB, KMOD_NONE, "\t"},
        Case{"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, ext(15)},
        Case{"Space", SDL_SCANCODE_SPACE, KMOD_NONE, " "},
        Case{"Ctrl+A", SDL_SCANCODE_A, KMOD_LCTRL, "\x01"},
        Case{"Ctrl+Shift+Z", SDL_SCANCODE_Z, KMOD_RCTRL | KMOD_LSHIFT, "\x1a"},
        Case{"Ctrl+2", SDL_SCANCODE_2, KMOD_LCTRL, ext(3)},
        Case{"Up", SDL_SCANCODE_UP, KMOD_NONE, ext(72)},
        Case{"Down", SDL_SCANCODE_DOWN, KMOD_NONE, ext(80)},
        Case{"Left", SDL_SCANCODE_LEFT, KMOD_NONE, ext(75)},
        Case{"Right", SDL_SCANCODE_RIGHT, KMOD_NONE, ext(77)},
        Case{"Shift+Right", SDL_SCANCODE_RIGHT, KMOD_LSHIFT, ext(77)},
        Case{"keypad 4, Num Lock off", SDL_SCANCODE_KP_4, KMOD_NONE, ext(75)},
        Case{"keypad 6, Num Lock off", SDL_SCANCODE_KP_6, KMOD_NONE, ext(77)},
        Case{"keypad 8, Num Lock off", SDL_SCANCODE_KP_8, KMOD_NONE, ext(72)},
        Case{"keypad 2, Num Lock off", SDL_SCANCODE_KP_2, KMOD_NONE, ext(80)},
        Case{"keypad 8, Num Lock on", SDL_SCANCODE_KP_8, KMOD_NUM, "8"},
        Case{"keypad 0, Num Lock on", SDL_SCANCODE_KP_0, KMOD_NUM, "0"},
        Case{"Shift+keypad 8, Num Lock on", SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT, ext(72)},
        Case{"keypad ., Num Lock off", SDL_SCANCODE_KP_PERIOD, KMOD_NONE, ext(83)},
        Case{"Home", SDL_SCANCODE_HOME, KMOD_NONE, ext(71)},
        Case{"End", SDL_SCANCODE_END, KMOD_NONE, ext(79)},
        Case{"PgUp", SDL_SCANCODE_PAGEUP, KMOD_NONE, ext(73)},
        Case{"PgDn", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, ext(81)},
        Case{"Ins", SDL_SCANCODE_INSERT, KMOD_NONE, ext(82)},
        Case{"Del", SDL_SCANCODE_DELETE, KMOD_NONE, ext(83)},
        Case{"F1", SDL_SCANCODE_F1, KMOD_NONE, ext(59)},
        Case{"F10", SDL_SCANCODE_F10, KMOD_NONE, ext(68)},
        Case{"F11", SDL_SCANCODE_F11, KMOD_NONE, ext(133)},
        Case{"F12", SDL_SCANCODE_F12, KMOD_NONE, ext(134)},
        Case{"Shift+F1", SDL_SCANCODE_F1, KMOD_LSHIFT, ext(84)},
        Case{"Shift+F10", SDL_SCANCODE_F10, KMOD_RSHIFT, ext(93)},
        Case{"Ctrl+F1", SDL_SCANCODE_F1, KMOD_LCTRL, ext(94)},
        Case{"Ctrl+F10", SDL_SCANCODE_F10, KMOD_LCTRL, ext(103)},
        Case{"Alt+F1", SDL_SCANCODE_F1, KMOD_LALT, ext(104)},
        Case{"Alt+F4", SDL_SCANCODE_F4, KMOD_LALT, ext(107)},
        Case{"Alt+F6", SDL_SCANCODE_F6, KMOD_LALT, ext(109)},
        Case{"Alt+F10", SDL_SCANCODE_F10, KMOD_RALT, ext(113)},
        Case{"Alt+A", SDL_SCANCODE_A, KMOD_LALT, ext(30)},
        Case{"Alt+D", SDL_SCANCODE_D, KMOD_LALT, ext(32)},
        Case{"Alt+K (upper_case makes it the left arrow)", SDL_SCANCODE_K, KMOD_LALT, ext(37)},
        Case{"Alt+M", SDL_SCANCODE_M, KMOD_LALT, ext(50)},
        Case{"Alt+Q", SDL_SCANCODE_Q, KMOD_LALT, ext(16)},
        Case{"Alt+Z", SDL_SCANCODE_Z, KMOD_LALT, ext(44)},
        Case{"Alt+Shift+P", SDL_SCANCODE_P, KMOD_LALT | KMOD_LSHIFT, ext(25)},
        Case{"Alt+1", SDL_SCANCODE_1, KMOD_LALT, ext(120)},
        Case{"Alt+0", SDL_SCANCODE_0, KMOD_LALT, ext(129)}),
    CaseName());

// Every key of the PC keyboard as SDL and the browser name it: both tables must give it the
// same position, hence the same PC code, or a key would act in the window but not the page.
struct BothNames {
  SDL_Scancode sdl;
  std::string dom;  // empty: the browser does not tell this key from another
  KeyPosition position;
};

// Builds the expected rows for the test below. Letters, digits and function keys are generated
// from their names and consecutive enum values; the rest are written out one by one.
std::vector<BothNames> every_key() {
  using P = KeyPosition;
  // Counts on from a run's first position, so at(P::a, 3) is the position of D. The runs a to z, 1
  // to 0, keypad 1 to 0 and F1 to F12 must stay unbroken in KeyPosition, or the rows built here
  // expect the wrong key.
  const auto at = [](P first, int i) { return static_cast<P>(static_cast<int>(first) + i); };
  std::vector<BothNames> keys;
  for (int i = 0; i < 26; ++i) {
    const std::string letter(1, static_cast<char>('A' + i));
    // SDL finds the code by the key's name and returns SDL_SCANCODE_UNKNOWN for a name it does not
    // know, which the test rejects.
    keys.push_back({SDL_GetScancodeFromName(letter.c_str()), "Key" + letter, at(P::a, i)});
  }
  for (int i = 0; i < 10; ++i) {
    // The digits run in keyboard order with 0 last: i = 0 gives '1', and i = 9 gives (9 + 1) % 10
    // = 0, the key after 9.
    const std::string digit(1, static_cast<char>('0' + (i + 1) % 10));
    keys.push_back({SDL_GetScancodeFromName(digit.c_str()), "Digit" + digit, at(P::digit1, i)});
    keys.push_back({SDL_GetScancodeFromName(("Keypad " + digit).c_str()), "Numpad" + digit,
                    at(P::keypad1, i)});
  }
  for (int i = 0; i < 12; ++i) {
    const std::string f = "F" + std::to_string(i + 1);
    keys.push_back({SDL_GetScancodeFromName(f.c_str()), f, at(P::f1, i)});
  }
  const std::vector<BothNames> named = {
      {SDL_SCANCODE_RETURN, "Enter", P::enter},
      {SDL_SCANCODE_KP_ENTER, "NumpadEnter", P::keypad_enter},
      {SDL_SCANCODE_ESCAPE, "Escape", P::escape},
      {SDL_SCANCODE_BACKSPACE, "Backspace", P::backspace},
      {SDL_SCANCODE_TAB, "Tab", P::tab},
      {SDL_SCANCODE_SPACE, "Space", P::space},
      {SDL_SCANCODE_MINUS, "Minus", P::minus},
      {SDL_SCANCODE_EQUALS, "Equal", P::equals},
      {SDL_SCANCODE_LEFTBRACKET, "BracketLeft", P::left_bracket},
      {SDL_SCANCODE_RIGHTBRACKET, "BracketRight", P::right_bracket},
      {SDL_SCANCODE_BACKSLASH, "Backslash", P::backslash},
      {SDL_SCANCODE_NONUSHASH, "", P::non_us_hash},
      {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash", P::non_us_backslash},
      {SDL_SCANCODE_SEMICOLON, "Semicolon", P::semicolon},
      {SDL_SCANCODE_APOSTROPHE, "Quote", P::apostrophe},
      {SDL_SCANCODE_GRAVE, "Backquote", P::grave},
      {SDL_SCANCODE_COMMA, "Comma", P::comma},
      {SDL_SCANCODE_PERIOD, "Period", P::period},
      {SDL_SCANCODE_SLASH, "Slash", P::slash},
      {SDL_SCANCODE_PRINTSCREEN, "PrintScreen", P::print_screen},
      {SDL_SCANCODE_INSERT, "Insert", P::insert},
      {SDL_SCANCODE_HOME, "Home", P::home},
      {SDL_SCANCODE_PAGEUP, "PageUp", P::page_up},
      {SDL_SCANCODE_DELETE, "Delete", P::delete_key},
      {SDL_SCANCODE_END, "End", P::end},
      {SDL_SCANCODE_PAGEDOWN, "PageDown", P::page_down},
      {SDL_SCANCODE_RIGHT, "ArrowRight", P::right},
      {SDL_SCANCODE_LEFT, "ArrowLeft", P::left},
      {SDL_SCANCODE_DOWN, "ArrowDown", P::down},
      {SDL_SCANCODE_UP, "ArrowUp", P::up},
      {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide", P::keypad_divide},
      {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply", P::keypad_multiply},
      {SDL_SCANCODE_KP_MINUS, "NumpadSubtract", P::keypad_minus},
      {SDL_SCANCODE_KP_PLUS, "NumpadAdd", P::keypad_plus},
      {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal", P::keypad_period},
      {SDL_SCANCODE_LSHIFT, "ShiftLeft", P::left_shift},
      {SDL_SCANCODE_RSHIFT, "ShiftRight", P::right_shift},
      {SDL_SCANCODE_LCTRL, "ControlLeft", P::left_ctrl},
      {SDL_SCANCODE_RCTRL, "ControlRight", P::right_ctrl},
      {SDL_SCANCODE_LALT, "AltLeft", P::left_alt},
      {SDL_SCANCODE_RALT, "AltRight", P::right_alt},
      {SDL_SCANCODE_CAPSLOCK, "CapsLock", P::caps_lock},
      {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock", P::num_lock},
      {SDL_SCANCODE_SCROLLLOCK, "ScrollLock", P::scroll_lock},
      {SDL_SCANCODE_PAUSE, "Pause", P::pause},
      {SDL_SCANCODE_LGUI, "MetaLeft", P::left_gui},
      {SDL_SCANCODE_RGUI, "MetaRight", P::right_gui},
      {SDL_SCANCODE_APPLICATION, "ContextMenu", P::application},
  };
  keys.insert(keys.end(), named.begin(), named.end());
  return keys;
}

TEST(KeyTranslation, EveryKeyGivesThePcCodeOfItsPositionInTheWindowAndThePage) {
  std::set<KeyPosition> seen;
  for (const BothNames& k : every_key()) {
    SCOPED_TRACE(k.dom.empty() ? SDL_GetScancodeName(k.sdl) : k.dom);
    ASSERT_NE(k.sdl, SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(key_position(k.sdl), k.position);
    // A row without a browser name, here the non-US hash key, is checked on the SDL side alone.
    if (!k.dom.empty()) {
      EXPECT_EQ(quorvex::key_position(k.dom), k.position);
      // Only plain presses are compared, with no modifier on the SDL side. A key such as Shift has
      // an empty entry, and the page has to give an empty one too.
      EXPECT_EQ(translate_key(k.sdl, KMOD_NONE).entry,
                quorvex::translate_key(quorvex::key_position(k.dom), {}).entry);
    }
    seen.insert(k.position);
  }
  // Walks the enum from a to application, which must remain its first and last key: a position
  // added between them without a row in every_key fails here, while one added outside them would
  // go unnoticed.
  for (int p = static_cast<int>(KeyPosition::a); p <= static_cast<int>(KeyPosition::application);
       ++p) {
    EXPECT_TRUE(seen.count(static_cast<KeyPosition>(p))) << "key position " << p;
  }
}

TEST(KeyTranslation, ModifiersAndLocksAloneArePressesWithNothingToQueue) {
  for (SDL_Scancode code :
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
        SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR}) {
    // press_only differs from ignored: the key does count as pressed although its entry is empty.
    const KeyPress press = translate_key(code, KMOD_NONE);
    EXPECT_EQ(press.kind, Kind::press_only) << SDL_GetScancodeName(code);
    EXPECT_TRUE(press.entry.empty());
  }
}

TEST(KeyTranslation, CombinationsWithoutACodeArePressesWithNothingToQueue) {
  // Ctrl+1 and Ctrl+; have no code in the BIOS tables, Alt with a keypad digit composes.
  EXPECT_EQ(translate_key(SDL_SCANCODE_1, KMOD_LCTRL).kind, Kind::press_only);
  EXPECT_EQ(translate_key(SDL_SCANCODE_SEMICOLON, KMOD_LCTRL).kind, Kind::press_only);
  // Num Lock is on, so without Alt this key would give a digit; Alt has to win.
  EXPECT_EQ(translate_key(SDL_SCANCODE_KP_7, KMOD_LALT | KMOD_NUM).kind, Kind::press_only);
}

// Either Enter key with either Alt is the switch, and Num Lock does not matter. translate_key must
// answer ignored, not press_only, so the chord does not even count as a press. Enter alone or Alt
// with another key must not switch.
TEST(KeyTranslation, AltEnterIsTheFullScreenSwitchAndNeverAKey) {
  for (SDL_Scancode code : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
    EXPECT_TRUE(is_fullscreen_toggle(code, KMOD_LALT));
    EXPECT_TRUE(is_fullscreen_toggle(code, KMOD_RALT | KMOD_NUM));
    EXPECT_EQ(translate_key(code, KMOD_LALT).kind, Kind::ignored);
  }
  EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_NONE));
  EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_A, KMOD_LALT));
}

TEST(KeyTranslation, KeysOutsideThePcKeyboardAreIgnored) {
  EXPECT_EQ(translate_key(SDL_SCANCODE_VOLUMEUP, KMOD_NONE).kind, Kind::ignored);
  // SDL uses SDL_SCANCODE_UNKNOWN for a key it cannot identify, so this value can arrive from a
  // real keyboard.
  EXPECT_EQ(translate_key(SDL_SCANCODE_UNKNOWN, KMOD_NONE).kind, Kind::ignored);
}

}  // namespace
}  // namespace quorvex::sdl
