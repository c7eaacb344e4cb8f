#pragma once
// SDL key-down events as the PC BIOS keyboard service reports them, through the key table all
// hosts share (devices/keys/key_table.h). Works on SDL scancodes, that is on key positions.

#include <SDL.h>

#include <cstdint>

#include "devices/keys/key_table.h"

namespace quorvex::sdl {

using quorvex::KeyPress;

// The key position of an SDL scancode; unknown for keys the PC keyboard does not have.
KeyPosition key_position(SDL_Scancode code);

// mod is SDL's modifier state at the key-down (SDL_Keymod bits): Shift, Ctrl, Alt, Caps Lock
// and Num Lock count. Alt+Enter is the window's own (full screen) and is ignored.
KeyPress translate_key(SDL_Scancode code, std::uint16_t mod);

// Alt with either Enter key: switches between the window and desktop full screen.
bool is_fullscreen_toggle(SDL_Scancode code, std::uint16_t mod);

}  // namespace quorvex::sdl
