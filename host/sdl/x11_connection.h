#pragma once
// The X connection's file descriptor of a window, for a display thread that sleeps in poll()
// on it. Apart from the rest, since the X headers' macros (KeyPress, None, Status...) would
// clash with ours.

#include <SDL.h>

namespace quorvex::sdl {

// The descriptor of the X11 connection the window's events arrive on, or -1 when the window
// is not an X11 one (Wayland, the dummy driver) or the X headers were not at hand.
int x11_connection_fd(SDL_Window* window);

}  // namespace quorvex::sdl
