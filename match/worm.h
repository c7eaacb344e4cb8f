#pragma once
// One round of play: two worms, one step per clock tick, until the first crash.

#include "match/level_record.h"

namespace quorvex {

class Machine;

// Direction of travel, 1 to 8 clockwise from straight up, held as a game number.
using Heading = float;

struct WormState {
  float x = 0, y = 0;
  Heading heading = 0;
  float dx = 0, dy = 0;
  float old_x = 0, old_y = 0;
  Heading old_heading = 0;
  bool crashed = false;
  float colour = 0;
};

enum class RoundOutcome { both_crashed, player1_crashed, player2_crashed };

// Sets dx, dy for a heading of exactly 1 to 8; any other value leaves both as they were.
void heading_step(Heading heading, float& dx, float& dy);

// Both worms, for as long as the program runs: the step survives from round to round when a
// level gives a heading outside 1 to 8.
struct Worms {
  WormState worm1;
  WormState worm2;
};

void place_worms(Worms& worms, const LevelRecord& level);

// Places the worms, then plays frames until at least one worm has crashed.
RoundOutcome play_round(Machine& machine, Worms& worms, const LevelRecord& level);

// One frame without its wait; the outcome when it ended the round. For benchmarks and tests.
bool play_frame(Machine& machine, Worms& worms, RoundOutcome& outcome);

}  // namespace quorvex
