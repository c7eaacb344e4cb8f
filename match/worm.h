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

// Whether heading_step takes a heading: exactly one of 1 to 8.
bool valid_heading(Heading heading);

// The playing field's extent along one axis, in whole pixels from `first` to `last`.
struct FieldSpan {
  int first;
  int last;
  // Whether a head at v is still inside (a value between two pixels counts as its place).
  bool holds(float v) const {
    return !(v < static_cast<float>(first) || v > static_cast<float>(last));
  }
};

// The playing field is 1 to 319 across and 1 to 199 down: column 0 and row 0 are on the
// screen but outside it, so a worm that reaches them has crashed.
inline constexpr FieldSpan field_columns{1, 319};
inline constexpr FieldSpan field_rows{1, 199};

// Both worms, for as long as the program runs: the step survives from round to round when a
// level gives a heading outside 1 to 8.
struct Worms {
  WormState worm1;
  WormState worm2;
};

void place_worms(Worms& worms, const LevelRecord& level);

// Places the worms, then plays frames until at least one worm has crashed.
RoundOutcome play_round(Machine& machine, Worms& worms, const LevelRecord& level);

// Frames from where the worms stand, each followed by the wait for the next tick, until at
// least one worm has crashed.
RoundOutcome play_frames(Machine& machine, Worms& worms);

// One frame without its wait; the outcome when it ended the round. For benchmarks and tests.
bool play_frame(Machine& machine, Worms& worms, RoundOutcome& outcome);

}  // namespace quorvex
