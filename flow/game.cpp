#include "flow/game.h"

#include "match/worm.h"
#include "pictures/melt.h"
#include "platform/machine.h"

namespace quorvex {

void run_game(Machine& machine) {
  const LevelRecord level{"", 40, 100, 280, 100, 3, 7, 40, 44, "Open Field"};
  Worms worms;
  machine.set_graphics_mode();
  for (;;) {
    play_round(machine, worms, level);
    worms.worm1.crashed = false;
    worms.worm2.crashed = false;
    // The crash scene melts away before the next round, as it will in a match.
    melt(machine, 250, 0);
    machine.clear_screen();
  }
}

}  // namespace quorvex
