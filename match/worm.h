#pragma once
// One round of play: two worms, one step per clock tick, until the first crash.

#include "match/level_record.h"
#include "platform/keyboard.h"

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

// Whether a head at (x, y) has left the field.
inline bool outside_field(float x, float y) {
  return !field_columns.holds(x) || !field_rows.holds(y);
}

// What one turn key does to a heading: -1 anticlockwise, +1 clockwise. Only exactly 0 and
// exactly 9 wrap (to 8 and 1), so a heading outside 1 to 8 moves by one and stays outside.
Heading turned(Heading heading, int direction);

// The queue entry, after upper_case, that turns player 1's or player 2's worm by `direction`.
KeyString turn_key(int player, int direction);

// The pixel tests of a head that has just moved to (x, y) on `heading`, over a reader of the
// screen as it stood before this frame drew anything: read_pixel(x, y) gives the colour index
// or -1 off the screen, and anything but 0 is set. True when the worm crashes there.
template <class ReadPixel>
bool pixels_crash(const ReadPixel& read_pixel, float x, float y, Heading heading) {
  if (read_pixel(x, y) != 0) return true;
  // Diagonal headings read two more pixels: the pair between the old and new head for 2 and
  // 6, but the pair ahead of the new head for 4 and 8.
  float ax = 0, ay = 0, bx = 0, by = 0;
  if (heading == 2) {
    ax = x, ay = y + 1, bx = x - 1, by = y;
  } else if (heading == 4) {
    ax = x, ay = y + 1, bx = x + 1, by = y;
  } else if (heading == 6) {
    ax = x, ay = y - 1, bx = x + 1, by = y;
  } else if (heading == 8) {
    ax = x, ay = y - 1, bx = x - 1, by = y;
  } else {
    return false;
  }
  const int first = read_pixel(ax, ay);
  const int second = read_pixel(bx, by);
  return first != 0 && second != 0;
}

// Both worms, for as long as the program runs: the step survives from round to round when a
// level gives a heading outside 1 to 8.
struct Worms {
  WormState worm1;
  WormState worm2;
};

void place_worms(Worms& worms, const LevelRecord& level);

// Where a round stands while its frames are played, for a host that shows more than the
// game: between two frames `worms` are the round's worms and the machine holds the rest of
// the round (the screen it reads and draws, the keyboard queue); empty outside a round's
// frames (menus, melts, boxes).
struct RoundInPlay {
  const Worms* worms = nullptr;
};

// Places the worms, then plays frames until at least one worm has crashed.
RoundOutcome play_round(Machine& machine, Worms& worms, const LevelRecord& level);

// Frames from where the worms stand, each followed by the wait for the next tick, until at
// least one worm has crashed. `in_play`, when given, holds the worms while the frames go on.
RoundOutcome play_frames(Machine& machine, Worms& worms, RoundInPlay* in_play = nullptr);

// One frame without its wait; the outcome when it ended the round. For benchmarks and tests.
// A frame is its two halves, one after the other.
bool play_frame(Machine& machine, Worms& worms, RoundOutcome& outcome);

// A frame's first half: the key read, the turn, the move and the crash tests, which draw
// nothing. True, with the outcome, when it ends the round.
bool move_worms(Machine& machine, Worms& worms, RoundOutcome& outcome);
// Its second half: each worm's step drawn, worm 1's first, up to the first that crashed.
void draw_steps(Machine& machine, const Worms& worms);

}  // namespace quorvex
