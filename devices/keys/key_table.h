#pragma once
// Key presses as the PC BIOS keyboard service reports them: the character of a key, or byte 0
// followed by its scan code. Works on key positions with a US layout, so the game's keys stay
// where they are whatever layout the player's desktop uses; each host names the positions its
// own events give (SDL's scancodes, the browser's key codes) and shares this one table.

#include <cstdint>

#include "platform/keyboard.h"

namespace quorvex {

// The keys of the enhanced (101/102-key) PC keyboard by where they sit.
// clang-format off
enum class KeyPosition : std::uint8_t {
  unknown,
  // The letters, digits, function keys and keypad keys are in order: hosts count through them.
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9, digit0,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  enter, keypad_enter, escape, backspace, tab, space,
  minus, equals, left_bracket, right_bracket, backslash,
  non_us_hash,       // the ISO keyboards' key beside Enter
  non_us_backslash,  // the ISO keyboards' key beside the left Shift
  semicolon, apostrophe, grave, comma, period, slash,
  print_screen, insert, home, page_up, delete_key, end, page_down,
  right, left, down, up,
  keypad_divide, keypad_multiply, keypad_minus, keypad_plus,
  keypad1, keypad2, keypad3, keypad4, keypad5, keypad6, keypad7, keypad8, keypad9, keypad0,
  keypad_period,
  // From here on the keys that queue nothing.
  left_shift, right_shift, left_ctrl, right_ctrl, left_alt, right_alt,
  caps_lock, num_lock, scroll_lock, pause, left_gui, right_gui, application,
};
// clang-format on

// The state of the modifiers and the locks at a key-down.
struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false, caps_lock = false, num_lock = false;
};

struct KeyPress {
  enum class Kind {
    ignored,     // not a key of the PC keyboard: the game never hears of it
    press_only,  // a key went down but queues nothing (Shift, Ctrl, Alt, the locks, ...)
    entry,       // a key with a KeyString for the queue
  };
  Kind kind = Kind::ignored;
  KeyString entry;
};

// Alt comes before Ctrl, Ctrl before Shift, as in the BIOS's tables.
KeyPress translate_key(KeyPosition key, KeyModifiers modifiers);

}  // namespace quorvex
