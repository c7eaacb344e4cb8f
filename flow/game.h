#pragma once

namespace quorvex {

class Machine;

// The program, from start-up to its end. Until there are menus: the graphics screen and
// round after round on a built-in level, each crash scene melting away before the next,
// until the window closes.
void run_game(Machine& machine);

}  // namespace quorvex
