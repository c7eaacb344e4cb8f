/*
 * Turns an SDL scancode and modifier state into a KeyPress from the shared key table. key_position
 * finds the KeyPosition, by arithmetic for the runs SDL numbers in sequence and by a switch or a
 * table for the rest; translate_key then packs the modifier bits and hands both on. Nothing here
 * keeps state, and the keyboard layout plays no part, because scancodes name positions.
 */
#include "hosts/sdl/keys/key_translation.h"

#include <array>
#include <utility>

namespace quorvex::sdl {

namespace {

using P = KeyPosition;

// Those outside SDL's runs of letters, digits, function keys and keypad keys.
constexpr std::array<std::pair<SDL_Scancode, KeyPosition>, 44> positions = {{
    {SDL_SCANCODE_RETURN, P::enter},
    {SDL_SCANCODE_KP_ENTER, P::keypad_enter},
    {SDL_SCANCODE_ESCAPE, P::escape},
    {SDL_SCANCODE_BACKSPACE, P::backspace},
    {SDL_SCANCODE_TAB, P::tab},
    {SDL_SCANCODE_SPACE, P::space},
    {SDL_SCANCODE_MINUS, P::minus},
    {SDL_SCANCODE_EQUALS, P::equals},
    {SDL_SCANCODE_LEFTBRACKET, P::left_bracket},
    {SDL_SCANCODE_RIGHTBRACKET, P::right_bracket},
    {SDL_SCANCODE_BACKSLASH, P::backslash},
    {SDL_SCANCODE_NONUSHASH, P::non_us_hash},
    {SDL_SCANCODE_NONUSBACKSLASH, P::non_us_backslash},
    {SDL_SCANCODE_SEMICOLON, P::semicolon},
    {SDL_SCANCODE_APOSTROPHE, P::apostrophe},
    {SDL_SCANCODE_GRAVE, P::grave},
    {SDL_SCANCODE_COMMA, P::comma},
    {SDL_SCANCODE_PERIOD, P::period},
    {SDL_SCANCODE_SLASH, P::slash},
    {SDL_SCANCODE_PRINTSCREEN, P::print_screen},
    {SDL_SCANCODE_INSERT, P::insert},
    {SDL_SCANCODE_HOME, P::home},
    {SDL_SCANCODE_PAGEUP, P::page_up},
    {SDL_SCANCODE_DELETE, P::delete_key},
    {SDL_SCANCODE_END, P::end},
    {SDL_SCANCODE_PAGEDOWN, P::page_down},
    {SDL_SCANCODE_RIGHT, P::right},
    {SDL_SCANCODE_LEFT, P::left},
    {SDL_SCANCODE_DOWN, P::down},
    {SDL_SCANCODE_UP, P::up},
    {SDL_SCANCODE_KP_DIVIDE, P::keypad_divide},
    {SDL_SCANCODE_KP_MULTIPLY, P::keypad_multiply},
    {SDL_SCANCODE_KP_MINUS, P::keypad_minus},
    {SDL_SCANCODE_KP_PLUS, P::keypad_plus},
    {SDL_SCANCODE_LSHIFT, P::left_shift},
    {SDL_SCANCODE_RSHIFT, P::right_shift},
    {SDL_SCANCODE_LCTRL, P::left_ctrl},
    {SDL_SCANCODE_RCTRL, P::right_ctrl},
    {SDL_SCANCODE_LALT, P::left_alt},
    {SDL_SCANCODE_RALT, P::right_alt},
    {SDL_SCANCODE_CAPSLOCK, P::caps_lock},
    {SDL_SCANCODE_NUMLOCKCLEAR, P::num_lock},
    {SDL_SCANCODE_SCROLLLOCK, P::scroll_lock},
    {SDL_SCANCODE_PAUSE, P::pause},
}};

// Holds only while KeyPosition lists a run in SDL's order: SDL_SCANCODE_C gives i = 2, two after
// P::a. Reordering the enum would shift keys without a compile error.
KeyPosition offset(KeyPosition first, int i) {
  return static_cast<KeyPosition>(static_cast<int>(first) + i);
}

}  // namespace

KeyPosition key_position(SDL_Scancode code) {
  // SDL numbers these runs in the same order as the key table.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return offset(P::a, code - SDL_SCANCODE_A);
  // SDL puts 0 after 9, so the 0 key is nine places after digit1.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
    return offset(P::digit1, code - SDL_SCANCODE_1);
  }
  // F13 and higher are outside this run and the table, and end as unknown.
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    return offset(P::f1, code - SDL_SCANCODE_F1);
  }
  // The run is keypad 1 to 9, then 0, then the period: eleven positions starting at keypad1.
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD) {
    return offset(P::keypad1, code - SDL_SCANCODE_KP_1);
  }
  switch (code) {
    case SDL_SCANCODE_LGUI:
      return P::left_gui;
    case SDL_SCANCODE_RGUI:
      return P::right_gui;
    case SDL_SCANCODE_APPLICATION:
      return P::application;
    default:
      break;
  }
  // The order of the pairs does not matter to this scan, and a scancode found nowhere gives
  // unknown, not an error.
  for (const auto& [scancode, position] : positions) {
    if (scancode == code) return position;
  }
  return P::unknown;
}

bool is_fullscreen_toggle(SDL_Scancode code, std::uint16_t mod) {
  // KMOD_ALT covers both Alt keys, so either is enough, whatever else is held.
  return (mod & KMOD_ALT) != 0 && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER);
}

KeyPress translate_key(SDL_Scancode code, std::uint16_t mod) {
  // Tested first, so that the Enter which toggles full screen does not also reach the game.
  // KeyLayer takes the bit of a held chosen Alt out of mod, and Enter then passes as a plain
  // Enter.
  if (is_fullscreen_toggle(code, mod)) return {};
  KeyModifiers m;
  // The masks for Shift, Ctrl and Alt join left and right, so the shared table sees no difference
  // between the sides.
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.caps_lock = (mod & KMOD_CAPS) != 0;
  m.num_lock = (mod & KMOD_NUM) != 0;
  return quorvex::translate_key(key_position(code), m);
}

}  // namespace quorvex::sdl
