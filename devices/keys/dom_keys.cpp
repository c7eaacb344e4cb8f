/*
 * Translates what a browser reports about a key into the position and modifiers that translate_key
 * takes. key_position computes letters, digits and function keys from the code's last characters
 * and looks the rest up in a sorted table. key_modifiers then needs that position to infer the
 * lock states from the key's meaning, and browser_keeps uses it to decide who handles the key. No
 * state is kept, so each event is judged by itself.
 */
#include "devices/keys/dom_keys.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvex {

namespace {

using P = KeyPosition;

// Sorted by code, for a binary search.
constexpr std::array<std::pair<std::string_view, KeyPosition>, 59> named = {{
    {"AltLeft", P::left_alt},
    {"AltRight", P::right_alt},
    {"ArrowDown", P::down},
    {"ArrowLeft", P::left},
    {"ArrowRight", P::right},
    {"ArrowUp", P::up},
    {"Backquote", P::grave},
    {"Backslash", P::backslash},
    {"Backspace", P::backspace},
    {"BracketLeft", P::left_bracket},
    {"BracketRight", P::right_bracket},
    {"CapsLock", P::caps_lock},
    {"Comma", P::comma},
    {"ContextMenu", P::application},
    {"ControlLeft", P::left_ctrl},
    {"ControlRight", P::right_ctrl},
    {"Delete", P::delete_key},
    {"End", P::end},
    {"Enter", P::enter},
    {"Equal", P::equals},
    {"Escape", P::escape},
    {"Home", P::home},
    {"Insert", P::insert},
    // The ISO keyboards' key beside Enter is "Backslash" in the browser as well; this is the
    // one beside the left Shift.
    {"IntlBackslash", P::non_us_backslash},
    {"MetaLeft", P::left_gui},
    {"MetaRight", P::right_gui},
    {"Minus", P::minus},
    {"NumLock", P::num_lock},
    {"Numpad0", P::keypad0},
    {"Numpad1", P::keypad1},
    {"Numpad2", P::keypad2},
    {"Numpad3", P::keypad3},
    {"Numpad4", P::keypad4},
    {"Numpad5", P::keypad5},
    {"Numpad6", P::keypad6},
    {"Numpad7", P::keypad7},
    {"Numpad8", P::keypad8},
    {"Numpad9", P::keypad9},
    {"NumpadAdd", P::keypad_plus},
    {"NumpadDecimal", P::keypad_period},
    {"NumpadDivide", P::keypad_divide},
    {"NumpadEnter", P::keypad_enter},
    {"NumpadMultiply", P::keypad_multiply},
    {"NumpadSubtract", P::keypad_minus},
    {"OSLeft", P::left_gui},
    {"OSRight", P::right_gui},
    {"PageDown", P::page_down},
    {"PageUp", P::page_up},
    {"Pause", P::pause},
    {"Period", P::period},
    {"PrintScreen", P::print_screen},
    {"Quote", P::apostrophe},
    {"ScrollLock", P::scroll_lock},
    {"Semicolon", P::semicolon},
    {"ShiftLeft", P::left_shift},
    {"ShiftRight", P::right_shift},
    {"Slash", P::slash},
    {"Space", P::space},
    {"Tab", P::tab},
}};

// Pairs compare by code first, so an entry added out of order stops the build instead of making
// the binary search miss names.
static_assert(std::is_sorted(named.begin(), named.end()));

// Relies on the enumerators of a run having consecutive values; reordering them would silently
// give wrong keys.
KeyPosition offset(KeyPosition first, int i) {
  return static_cast<KeyPosition>(static_cast<int>(first) + i);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

KeyPosition key_position(std::string_view code) {
  // The exact length keeps longer codes with the same prefix out. "KeyC" gives 'C' - 'A' = 2, the
  // third letter.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return offset(P::a, code[3] - 'A');
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    // The PC's row runs 1 to 9, then 0.
    return code[5] == '0' ? P::digit0 : offset(P::digit1, code[5] - '1');
  }
  // "F10" gives n = 10 and so f1 + 9. "F13" is out of range, and the test of code[1] refuses a
  // leading zero as in "F05". No name in the table starts with F, so returning unknown here skips
  // no entry.
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return P::unknown;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12 && code[1] != '0') return offset(P::f1, n - 1);
    return P::unknown;
  }
  const auto at =
      std::lower_bound(named.begin(), named.end(), code,
                       [](const auto& entry, std::string_view c) { return entry.first < c; });
  // lower_bound finds the first name not less than code, which may be another name: "Numpad" lands
  // on "Numpad0". Only an equal name counts.
  if (at != named.end() && at->first == code) return at->second;
  return P::unknown;
}

KeyModifiers key_modifiers(KeyPosition position, std::string_view key, bool shift, bool ctrl,
                           bool alt) {
  KeyModifiers m;
  m.shift = shift;
  m.ctrl = ctrl;
  m.alt = alt;
  if (position >= P::a && position <= P::z && key.size() == 1 && is_letter(key[0])) {
    const bool capital = key[0] >= 'A' && key[0] <= 'Z';
    // "A" without Shift or "a" with it means Caps Lock is on; "A" with Shift means it is off.
    // Longer key names and non-ASCII letters do not get here and leave it off.
    m.caps_lock = capital != shift;
  }
  // translate_key types the digit when shift != num_lock, and this inverts that rule. "4" without
  // Shift gives num_lock on; "4" with Shift gives it off, and either way the digit comes out.
  if (position >= P::keypad1 && position <= P::keypad_period && key.size() == 1) {
    // A digit or the decimal sign (a comma in some languages) with Num Lock on, the name of
    // the cursor key ("ArrowLeft", "End") with it off; Shift turns it around.
    m.num_lock = shift != ((key[0] >= '0' && key[0] <= '9') || key[0] == '.' || key[0] == ',');
  } else if (position >= P::keypad1 && position <= P::keypad_period) {
    // A longer name such as "ArrowLeft" means the cursor key. Setting num_lock equal to shift
    // makes translate_key choose the cursor code with or without Shift.
    m.num_lock = shift;
  }
  return m;
}

bool browser_keeps(KeyPosition position, bool ctrl, bool meta) {
  if (position == P::f5 || position == P::f11 || position == P::f12) return true;
  // Assumes the modifier keys come last in KeyPosition, as translate_key does too. Pressing Ctrl
  // can itself arrive with ctrl set, so without this exception the press would be left to the
  // browser.
  const bool is_modifier = position >= P::left_shift;
  return (ctrl || meta) && !is_modifier;
}

}  // namespace quorvex
