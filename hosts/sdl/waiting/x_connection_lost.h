#pragma once
// The X server gone from under the window (the server killed, the display closed): Xlib calls
// its I/O error handler and ends the program when that returns, without unwinding anything.
// The handler is where the game still finishes what must not be lost (its log).

#include <functional>

namespace quorvex::sdl {

// What to do, once, when the connection breaks, before the program ends with status 1; an
// empty function leaves only that line and the status. Process-wide, as Xlib's handler is.
void on_x_connection_lost(std::function<void()> last_words);

}  // namespace quorvex::sdl
