#pragma once
// Key-down events of the browser as the PC BIOS keyboard service reports them, through the key
// table all hosts share. The browser names each key by its position (`code`: "KeyA",
// "ArrowLeft", "Numpad4", ...), whatever layout the player's system uses, and tells Shift,
// Ctrl and Alt with each event; the locks it tells only through the key's meaning (`key`).

#include <string_view>

#include "devices/keys/key_table.h"

namespace quorvex {

// The position a DOM key code names; unknown for keys the PC keyboard does not have.
KeyPosition key_position(std::string_view code);

// Caps Lock and Num Lock as the key's meaning shows them: a letter typed in capitals without
// Shift (or small with it) means Caps Lock is on, a keypad digit means Num Lock is; a key that
// shows neither leaves them off, which changes nothing for such a key.
KeyModifiers key_modifiers(KeyPosition position, std::string_view key, bool shift, bool ctrl,
                           bool alt);

// Whether the browser should still act on the key itself: reloading (F5), full screen (F11),
// its tools (F12) and its shortcuts with Ctrl or the system key. Every other key of the PC
// keyboard is the game's alone: the arrows, Space, Backspace and Tab neither scroll nor leave
// the page.
bool browser_keeps(KeyPosition position, bool ctrl, bool meta);

}  // namespace quorvex
