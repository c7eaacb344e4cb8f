#include "devices/keys/key_table.h"

#include <array>

namespace quorvex {

namespace {

// One cell of the BIOS tables: a character 0-255, ext(scan) for byte 0 + scan code, or none
// for a combination the BIOS drops (the key still counts as a press for wait_for_key).
constexpr int none = -1;
constexpr int ext(int scan) { return 0x100 | scan; }

struct Codes {
  int normal, shift, ctrl, alt;
};

struct Row {
  KeyPosition key;
  Codes codes;
};

// The codes of the enhanced (101/102-key) keyboard, whose F11 and F12 and grey cursor keys the
// game's keyboard table includes. The grey keys give byte 0 like the keypad's, not 0xE0, as
// the BIOS's compatible read turns them.
constexpr std::array<Row, 36> keys = {{
    {KeyPosition::enter, {13, 13, 10, none}},
    {KeyPosition::keypad_enter, {13, 13, 10, none}},
    {KeyPosition::escape, {27, 27, 27, ext(1)}},
    {KeyPosition::backspace, {8, 8, 127, ext(14)}},
    {KeyPosition::tab, {9, ext(15), ext(148), ext(165)}},
    {KeyPosition::space, {32, 32, 32, 32}},
    {KeyPosition::minus, {'-', '_', 31, ext(130)}},
    {KeyPosition::equals, {'=', '+', none, ext(131)}},
    {KeyPosition::left_bracket, {'[', '{', 27, ext(26)}},
    {KeyPosition::right_bracket, {']', '}', 29, ext(27)}},
    {KeyPosition::backslash, {'\\', '|', 28, ext(43)}},
    // The ISO keyboards' key beside Enter sits where the US backslash is (scan code 43).
    {KeyPosition::non_us_hash, {'\\', '|', 28, ext(43)}},
    {KeyPosition::non_us_backslash, {'\\', '|', 28, none}},
    {KeyPosition::semicolon, {';', ':', none, ext(39)}},
    {KeyPosition::apostrophe, {'\'', '"', none, ext(40)}},
    {KeyPosition::grave, {'`', '~', none, ext(41)}},
    {KeyPosition::comma, {',', '<', none, ext(51)}},
    {KeyPosition::period, {'.', '>', none, ext(52)}},
    {KeyPosition::slash, {'/', '?', none, ext(53)}},
    {KeyPosition::f11, {ext(133), ext(135), ext(137), ext(139)}},
    {KeyPosition::f12, {ext(134), ext(136), ext(138), ext(140)}},
    {KeyPosition::print_screen, {none, none, ext(114), none}},
    {KeyPosition::insert, {ext(82), ext(82), ext(146), ext(162)}},
    {KeyPosition::home, {ext(71), ext(71), ext(119), ext(151)}},
    {KeyPosition::page_up, {ext(73), ext(73), ext(132), ext(153)}},
    {KeyPosition::delete_key, {ext(83), ext(83), ext(147), ext(163)}},
    {KeyPosition::end, {ext(79), ext(79), ext(117), ext(159)}},
    {KeyPosition::page_down, {ext(81), ext(81), ext(118), ext(161)}},
    {KeyPosition::right, {ext(77), ext(77), ext(116), ext(157)}},
    {KeyPosition::left, {ext(75), ext(75), ext(115), ext(155)}},
    {KeyPosition::down, {ext(80), ext(80), ext(145), ext(160)}},
    {KeyPosition::up, {ext(72), ext(72), ext(141), ext(152)}},
    {KeyPosition::keypad_divide, {'/', '/', ext(149), ext(164)}},
    {KeyPosition::keypad_multiply, {'*', '*', ext(150), ext(55)}},
    {KeyPosition::keypad_minus, {'-', '-', ext(142), ext(74)}},
    {KeyPosition::keypad_plus, {'+', '+', ext(144), ext(78)}},
}};

// Scan codes of the letters a to z.
constexpr std::array<std::uint8_t, 26> letter_scan = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                      36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                      31, 20, 22, 47, 17, 45, 21, 44};

// The digit row 1, 2, ..., 9, 0.
constexpr std::array<char, 10> digit_char = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
constexpr std::array<char, 10> digit_shifted = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')'};

// The keypad 1, 2, ..., 9, 0, ".": the digit with Num Lock, else the cursor key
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

}  // namespace

KeyPress translate_key(KeyPosition key, KeyModifiers modifiers) {
  const auto [shift, ctrl, alt, caps, num] = modifiers;
  const auto at = [key](KeyPosition first) {
    return static_cast<int>(key) - static_cast<int>(first);
  };
  if (key >= KeyPosition::a && key <= KeyPosition::z) {
    const int i = at(KeyPosition::a);
    if (alt) return from_code(ext(letter_scan[i]));
    if (ctrl) return from_code(i + 1);
    // Caps Lock turns only the letters, and Shift turns them back.
    return from_code((shift != caps ? 'A' : 'a') + i);
  }
  if (key >= KeyPosition::digit1 && key <= KeyPosition::digit0) {
    const int i = at(KeyPosition::digit1);
    // Alt+1 to Alt+0 are 120 to 129; of the Ctrl combinations only Ctrl+2 (NUL) and Ctrl+6
    // (RS) have codes.
    const int ctrl_code = i == 1 ? ext(3) : i == 5 ? 30 : none;
    return pick({digit_char[i], digit_shifted[i], ctrl_code, ext(120 + i)}, shift, ctrl, alt);
  }
  if (key >= KeyPosition::f1 && key <= KeyPosition::f10) {
    const int i = at(KeyPosition::f1);
    return pick({ext(59 + i), ext(84 + i), ext(94 + i), ext(104 + i)}, shift, ctrl, alt);
  }
  if (key >= KeyPosition::keypad1 && key <= KeyPosition::keypad_period) {
    const KeypadKey& k = keypad[static_cast<std::size_t>(at(KeyPosition::keypad1))];
    // Alt with the keypad digits composes a character code on the PC; that is not offered
    // here, so those presses queue nothing.
    if (alt) return from_code(none);
    if (ctrl) return from_code(ext(k.ctrl));
    // Shift turns Num Lock around for the keypad.
    return from_code(shift != num ? k.digit : ext(k.scan));
  }
  for (const Row& row : keys) {
    if (row.key == key) return pick(row.codes, shift, ctrl, alt);
  }
  // Shift, Ctrl, Alt, the locks, Pause and the system keys.
  if (key >= KeyPosition::left_shift) return {KeyPress::Kind::press_only, {}};
  return {};
}

}  // namespace quorvex
