#include "devices/keys/dom_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex {
namespace {

std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// A key-down as the browser reports it: the key's position (code) and meaning (key) with the
// modifiers, through the table every host shares.
struct Case {
  const char* code;
  const char* key;
  bool shift, ctrl, alt;
  std::string entry;  // the queue entry; empty: the key queues nothing
};

class BrowserKeys : public testing::TestWithParam<Case> {};

TEST_P(BrowserKeys, GiveTheBiosKeyString) {
  const Case& c = GetParam();
  const KeyPosition position = key_position(c.code);
  const KeyPress press =
      translate_key(position, key_modifiers(position, c.key, c.shift, c.ctrl, c.alt));
  const std::string what = std::string(c.code) + " (" + c.key + ")";
  if (c.entry.empty()) {
    EXPECT_EQ(press.kind, KeyPress::Kind::press_only) << what;
  } else {
    ASSERT_EQ(press.kind, KeyPress::Kind::entry) << what;
    EXPECT_EQ(press.entry, c.entry) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserKeys,
    testing::Values(
        // The game's own keys.
        Case{"KeyA", "a", false, false, false, "a"}, Case{"KeyD", "d", false, false, false, "d"},
        Case{"ArrowLeft", "ArrowLeft", false, false, false, ext(75)},
        Case{"ArrowRight", "ArrowRight", false, false, false, ext(77)},
        Case{"ArrowUp", "ArrowUp", false, false, false, ext(72)},
        Case{"ArrowDown", "ArrowDown", false, false, false, ext(80)},
        Case{"Enter", "Enter", false, false, false, "\r"},
        Case{"NumpadEnter", "Enter", false, false, false, "\r"},
        Case{"Escape", "Escape", false, false, false, "\x1b"},
        // A layout that puts another letter there changes nothing: positions count.
        Case{"KeyA", "q", false, false, false, "a"},
        // Shift, Ctrl and Alt by the event; Caps Lock by the letter's case.
        Case{"KeyA", "A", true, false, false, "A"}, Case{"KeyA", "A", false, false, false, "A"},
        Case{"KeyA", "a", true, false, false, "a"}, Case{"KeyD", "d", false, true, false, "\x04"},
        Case{"KeyD", "d", false, false, true, ext(32)},
        Case{"Digit1", "1", false, false, false, "1"}, Case{"Digit0", ")", true, false, false, ")"},
        Case{"Digit9", "9", false, false, true, ext(128)},
        Case{"Tab", "Tab", true, false, false, ext(15)},
        Case{"Backspace", "Backspace", false, false, false, "\b"},
        Case{"Space", " ", false, false, false, " "},
        Case{"F1", "F1", false, false, false, ext(59)},
        Case{"F10", "F10", true, false, false, ext(93)},
        Case{"F12", "F12", false, false, false, ext(134)},
        // The keypad by what it typed: a digit with Num Lock, a cursor key without.
        Case{"Numpad4", "4", false, false, false, "4"},
        Case{"Numpad4", "ArrowLeft", false, false, false, ext(75)},
        Case{"Numpad4", "4", true, false, false, "4"},
        Case{"NumpadDecimal", ",", false, false, false, "."},
        Case{"Backquote", "`", false, false, false, "`"},
        Case{"IntlBackslash", "<", false, false, false, "\\"},
        // Keys that only count as presses.
        Case{"ShiftLeft", "Shift", true, false, false, ""},
        Case{"ControlRight", "Control", false, true, false, ""},
        Case{"AltLeft", "Alt", false, false, true, ""},
        Case{"CapsLock", "CapsLock", false, false, false, ""}));

TEST(BrowserKeys, CodesThePcKeyboardLacksAreIgnored) {
  for (const char* code : {"", "Key", "KeyAA", "Keya", "F0", "F13", "F01", "Digit", "Fn",
                           "AudioVolumeUp", "Lang1", "NumpadEqual"}) {
    EXPECT_EQ(key_position(code), KeyPosition::unknown) << code;
    EXPECT_EQ(translate_key(key_position(code), {}).kind, KeyPress::Kind::ignored) << code;
  }
}

TEST(BrowserKeys, TheBrowserKeepsOnlyItsOwnKeysAndShortcuts) {
  EXPECT_TRUE(browser_keeps(KeyPosition::f5, false, false));
  EXPECT_TRUE(browser_keeps(KeyPosition::f12, false, false));
  EXPECT_TRUE(browser_keeps(KeyPosition::r, true, false));
  EXPECT_TRUE(browser_keeps(KeyPosition::t, false, true));
  // Scrolling, leaving a field and going back a page are the game's keys here.
  for (KeyPosition k : {KeyPosition::up, KeyPosition::down, KeyPosition::left, KeyPosition::right,
                        KeyPosition::space, KeyPosition::backspace, KeyPosition::tab,
                        KeyPosition::page_down, KeyPosition::a}) {
    EXPECT_FALSE(browser_keeps(k, false, false));
  }
  EXPECT_FALSE(browser_keeps(KeyPosition::left_ctrl, true, false));
}

}  // namespace
}  // namespace quorvex
