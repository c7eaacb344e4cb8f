#pragma once
// The real host: an SDL window that shows the machine's screen, the keyboard, and the game's
// counted time paced to the wall clock. No SDL type appears here; the game includes this
// only in main.

#include <functional>

#include "hosts/sdl/sdl_options.h"

namespace quorvex {
class Machine;
struct RoundInPlay;
}  // namespace quorvex

namespace quorvex::sdl {

// The game on a machine, told where to hold each round's worms while its frames go on (for a
// network game's window, which shows the round ahead of the game).
using Program = std::function<void(Machine&, RoundInPlay&)>;

// Opens the window and runs program on this thread, the host acting only where the game
// pauses, and returns the program's exit status: 0 after a normal end or when the window is
// closed (or SIGINT, SIGTERM, SIGHUP came), 1 after a fatal error or a refused picture (whose
// message stays in the window until a key is pressed or the window is closed), 2 when the
// window cannot open or there is no display ("no display: ..." on stderr, unless
// SDL_VIDEODRIVER names a driver). A program that ends on the text screen leaves it in the
// window until a key or the close, and on the terminal when standard output is one.
int run(const SdlOptions& options, const Program& program);

}  // namespace quorvex::sdl
