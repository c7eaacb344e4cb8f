#pragma once
// SDL key-down events as the PC BIOS keyboard service reports them: the character of a key,
// or byte 0 followed by its scan code. Works on SDL scancodes, that is on key positions, with a
// US layout, so the game's keys stay where they are whatever layout the desktop uses.

#include <SDL.h>

#include <cstdint>

#include "platform/keyboard.h"

namespace quorvex::sdl {

struct KeyPress {
  enum class Kind {
    ignored,     // not a key of the PC keyboard, or Alt+Enter: the game never hears of it
    press_only,  // a key went down but queues nothing (Shift, Ctrl, Alt, the locks, ...)
    entry,       // a key with a KeyString for the queue
  };
  Kind kind = Kind::ignored;
  KeyString entry;
};

// mod is SDL's modifier state at the key-down (SDL_Keymod bits): Shift, Ctrl, Alt, Caps Lock
// and Num Lock count. Alt comes before Ctrl, Ctrl before Shift, as in the BIOS's tables.
KeyPress translate_key(SDL_Scancode code, std::uint16_t mod);

// Alt with either Enter key: switches between the window and desktop full screen.
bool is_fullscreen_toggle(SDL_Scancode code, std::uint16_t mod);

}  // namespace quorvex::sdl
