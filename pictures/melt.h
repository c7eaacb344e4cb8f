#pragma once
// The melt: random 49 x 49 blocks of the graphics screen, each moved down by one pixel, one
// after the other, so that the picture seems to run downwards.

namespace quorvex {

class Machine;

// Makes floor(steps) block moves when steps >= 1, none otherwise. With interruptible -1 a key
// read after a move ends the melt; with 0 (every call the game makes) the keys are read, one
// per move, and thrown away. Expects the graphics screen to be showing.
void melt(Machine& machine, float steps, float interruptible);

}  // namespace quorvex
