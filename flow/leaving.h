#pragma once

namespace quorvex {

class Machine;

// The closing sequence after "Quit Quorvex": the closing picture, a long melt, the text
// screen with the saved screen image on it, the cursor on its last row. Ends the program
// with status 0.
[[noreturn]] void leave_game(Machine& machine);

}  // namespace quorvex
