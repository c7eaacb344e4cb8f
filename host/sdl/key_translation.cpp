#include "host/sdl/key_translation.h"

#include <array>

namespace quorvex::sdl {

namespace {

// One cell of the BIOS tables: a character 0-255, ext(scan) for byte 0 + scan code, or none
// for a combination the BIOS drops (the key still counts as a press for wait_for_key).
constexpr int none = -1;
constexpr int ext(int scan) { return 0x100 | scan; }

struct Codes {
  int normal, shift, ctrl, alt;
};

struct Row {
  SDL_Scancode code;
  Codes codes;
};

// The codes of the enhanced (101/102-key) keyboard, whose F11 and F12 and grey cursor keys the
// game's keyboard table includes. The grey keys give byte 0 like the keypad's, not 0xE0, as
// the BIOS's compatible read turns them.
constexpr std::array<Row, 36> keys = {{
    {SDL_SCANCODE_RETURN, {13, 13, 10, none}},
    {SDL_SCANCODE_KP_ENTER, {13, 13, 10, none}},
    {SDL_SCANCODE_ESCAPE, {27, 27, 27, ext(1)}},
    {SDL_SCANCODE_BACKSPACE, {8, 8, 127, ext(14)}},
    {SDL_SCANCODE_TAB, {9, ext(15), ext(148), ext(165)}},
    {SDL_SCANCODE_SPACE, {32, 32, 32, 32}},
    {SDL_SCANCODE_MINUS, {'-', '_', 31, ext(130)}},
    {SDL_SCANCODE_EQUALS, {'=', '+', none, ext(131)}},
    {SDL_SCANCODE_LEFTBRACKET, {'[', '{', 27, ext(26)}},
    {SDL_SCANCODE_RIGHTBRACKET, {']', '}', 29, ext(27)}},
    {SDL_SCANCODE_BACKSLASH, {'\\', '|', 28, ext(43)}},
    // The ISO keyboards' key beside Enter sits where the US backslash is (scan code 43).
    {SDL_SCANCODE_NONUSHASH, {'\\', '|', 28, ext(43)}},
    {SDL_SCANCODE_NONUSBACKSLASH, {'\\', '|', 28, none}},
    {SDL_SCANCODE_SEMICOLON, {';', ':', none, ext(39)}},
    {SDL_SCANCODE_APOSTROPHE, {'\'', '"', none, ext(40)}},
    {SDL_SCANCODE_GRAVE, {'`', '~', none, ext(41)}},
    {SDL_SCANCODE_COMMA, {',', '<', none, ext(51)}},
    {SDL_SCANCODE_PERIOD, {'.', '>', none, ext(52)}},
    {SDL_SCANCODE_SLASH, {'/', '?', none, ext(53)}},
    {SDL_SCANCODE_F11, {ext(133), ext(135), ext(137), ext(139)}},
    {SDL_SCANCODE_F12, {ext(134), ext(136), ext(138), ext(140)}},
    {SDL_SCANCODE_PRINTSCREEN, {none, none, ext(114), none}},
    {SDL_SCANCODE_INSERT, {ext(82), ext(82), ext(146), ext(162)}},
    {SDL_SCANCODE_HOME, {ext(71), ext(71), ext(119), ext(151)}},
    {SDL_SCANCODE_PAGEUP, {ext(73), ext(73), ext(132), ext(153)}},
    {SDL_SCANCODE_DELETE, {ext(83), ext(83), ext(147), ext(163)}},
    {SDL_SCANCODE_END, {ext(79), ext(79), ext(117), ext(159)}},
    {SDL_SCANCODE_PAGEDOWN, {ext(81), ext(81), ext(118), ext(161)}},
    {SDL_SCANCODE_RIGHT, {ext(77), ext(77), ext(116), ext(157)}},
    {SDL_SCANCODE_LEFT, {ext(75), ext(75), ext(115), ext(155)}},
    {SDL_SCANCODE_DOWN, {ext(80), ext(80), ext(145), ext(160)}},
    {SDL_SCANCODE_UP, {ext(72), ext(72), ext(141), ext(152)}},
    {SDL_SCANCODE_KP_DIVIDE, {'/', '/', ext(149), ext(164)}},
    {SDL_SCANCODE_KP_MULTIPLY, {'*', '*', ext(150), ext(55)}},
    {SDL_SCANCODE_KP_MINUS, {'-', '-', ext(142), ext(74)}},
    {SDL_SCANCODE_KP_PLUS, {'+', '+', ext(144), ext(78)}},
}};

// Scan codes of the letters a to z.
constexpr std::array<std::uint8_t, 26> letter_scan = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                      36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                      31, 20, 22, 47, 17, 45, 21, 44};

// The digit row 1, 2, ..., 9, 0, in SDL's order.
constexpr std::array<char, 10> digit_char = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
constexpr std::array<char, 10> digit_shifted = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')'};

// The keypad 1, 2, ..., 9, 0, "." in SDL's order: the digit with Num Lock, else the cursor key
// of the same place (the keypad 5 has a code of its own), and the codes with Ctrl.
struct KeypadKey {
  char digit;
  int scan, ctrl;
};
constexpr std::array<KeypadKey, 11> keypad = {{{'1', 79, 117},
                                               {'2', 80, 145},
                                               {'3', 81, 118},
                                               {'4', 75, 115},
                                               {'5', 76, 143},
                                               {'6', 77, 116},
                                               {'7', 71, 119},
                                               {'8', 72, 141},
                                               {'9', 73, 132},
                                               {'0', 82, 146},
                                               {'.', 83, 147}}};

KeyPress from_code(int code) {
  if (code == none) return {KeyPress::Kind::press_only, {}};
  if (code & 0x100) return {KeyPress::Kind::entry, extended_key(static_cast<std::uint8_t>(code))};
  return {KeyPress::Kind::entry, KeyString(1, static_cast<char>(code))};
}

KeyPress pick(const Codes& c, bool shift, bool ctrl, bool alt) {
  if (alt) return from_code(c.alt);
  if (ctrl) return from_code(c.ctrl);
  return from_code(shift ? c.shift : c.normal);
}

bool is_press_only_key(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_APPLICATION:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_fullscreen_toggle(SDL_Scancode code, std::uint16_t mod) {
  // KMOD_ALT covers both Alt keys, and other modifiers are not looked at, so Ctrl+Alt+Enter counts
  // too.
  return (mod & KMOD_ALT) != 0 && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER);
}

KeyPress translate_key(SDL_Scancode code, std::uint16_t mod) {
  if (is_fullscreen_toggle(code, mod)) return {};
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool caps = (mod & KMOD_CAPS) != 0;
  const bool num = (mod & KMOD_NUM) != 0;

  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    const int i = code - SDL_SCANCODE_A;
    if (alt) return from_code(ext(letter_scan[i]));
    if (ctrl) return from_code(i + 1);
    // Caps Lock turns only the letters, and Shift turns them back.
    return from_code((shift != caps ? 'A' : 'a') + i);
  }
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
    const int i = code - SDL_SCANCODE_1;
    // Alt+1 to Alt+0 are 120 to 129; of the Ctrl combinations only Ctrl+2 (NUL) and Ctrl+6
    // (RS) have codes.
    const int ctrl_code = i == 1 ? ext(3) : i == 5 ? 30 : none;
    return pick({digit_char[i], digit_shifted[i], ctrl_code, ext(120 + i)}, shift, ctrl, alt);
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
    const int i = code - SDL_SCANCODE_F1;
    return pick({ext(59 + i), ext(84 + i), ext(94 + i), ext(104 + i)}, shift, ctrl, alt);
  }
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD) {
    const KeypadKey& k = keypad[code - SDL_SCANCODE_KP_1];
    // Alt with the keypad digits composes a character code on the PC; that is not offered
    // here, so those presses queue nothing.
    if (alt) return from_code(none);
    if (ctrl) return from_code(ext(k.ctrl));
    // Shift turns Num Lock around for the keypad.
    return from_code(shift != num ? k.digit : ext(k.scan));
  }
  for (const Row& row : keys) {
    if (row.code == code) return pick(row.codes, shift, ctrl, alt);
  }
  if (is_press_only_key(code)) return {KeyPress::Kind::press_only, {}};
  return {};
}

}  // namespace quorvex::sdl
