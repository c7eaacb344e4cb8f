/*
 * Plays a round frame by frame, with the screen's pixels as the record of where the worms have
 * been. In a frame both worms move and are tested before either step is drawn, so neither is
 * tested against a line of that same frame. The worms' state outlives the round: placing them sets
 * position, heading and colour, but a crash flag stays set until the caller clears it, as
 * play_match does between rounds.
 */
#include "match/worm.h"

#include "platform/machine.h"
#include "platform/waits.h"

namespace quorvex {

// Rows count downwards, so a dy of -1 is up. Heading 4, for example, takes steps[3], {1, 1}: right
// and down.
void heading_step(Heading heading, float& dx, float& dy) {
  struct Step {
    float dx, dy;
  };
  static constexpr Step steps[8] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                    {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
  for (int h = 1; h <= 8; ++h) {
    if (heading == static_cast<float>(h)) {
      dx = steps[h - 1].dx;
      dy = steps[h - 1].dy;
      return;
    }
  }
}

bool valid_heading(Heading heading) {
  float dx = 0, dy = 0;
  // The step's length tells: every heading heading_step takes moves by at least one pixel.
  heading_step(heading, dx, dy);
  return dx != 0 || dy != 0;
}

Heading turned(Heading heading, int direction) {
  if (direction < 0) {
    heading = heading - 1;
    if (heading == 0) heading = 8;
  } else if (direction > 0) {
    heading = heading + 1;
    if (heading == 9) heading = 1;
  }
  return heading;
}

KeyString turn_key(int player, int direction) {
  // Player 2 has the arrows (scan codes 75 and 77), player 1 the letters.
  if (player == 2) return direction < 0 ? extended_key('K') : extended_key('M');
  // Capitals, because move_worms compares these with a key already put through upper_case.
  return direction < 0 ? "A" : "D";
}

namespace {

void place(WormState& w, float x, float y, Heading heading, float colour) {
  w.x = x;
  w.y = y;
  w.heading = heading;
  // For a heading outside 1 to 8 this changes nothing, so the worm sets off with the step it had
  // before.
  heading_step(w.heading, w.dx, w.dy);
  w.colour = colour;
}

}  // namespace

void place_worms(Worms& worms, const LevelRecord& level) {
  place(worms.worm1, level.start_x1, level.start_y1, level.heading1, level.colour1);
  place(worms.worm2, level.start_x2, level.start_y2, level.heading2, level.colour2);
  worms.worm1.old_heading = worms.worm1.heading;
  worms.worm2.old_heading = worms.worm2.heading;
}

namespace {

void move_and_test_border(WormState& w) {
  w.x = w.x + w.dx;
  w.y = w.y + w.dy;
  if (outside_field(w.x, w.y)) w.crashed = true;
}

void test_pixels(Machine& m, WormState& w) {
  if (pixels_crash([&m](float x, float y) { return m.screen().read_pixel(x, y); }, w.x, w.y,
                   w.heading)) {
    w.crashed = true;
  }
}

}  // namespace

bool move_worms(Machine& m, Worms& worms, RoundOutcome& outcome) {
  WormState& w1 = worms.worm1;
  WormState& w2 = worms.worm2;
  // Kept from before the move, because draw_steps joins the new position to this one: from (100,
  // 50) on heading 2 the line runs from (101, 49) back to (100, 50).
  w1.old_x = w1.x, w1.old_y = w1.y;
  w2.old_x = w2.x, w2.old_y = w2.y;

  // One key a frame: a second press waits in the queue for the next frame, so two quick turns take
  // two steps.
  const KeyString key = upper_case(m.keyboard().read_key());

  w1.old_heading = w1.heading;
  w2.old_heading = w2.heading;

  // At most one key matches, and worm 2's keys are compared first.
  static const KeyString keys[4] = {turn_key(2, -1), turn_key(2, 1), turn_key(1, -1),
                                    turn_key(1, 1)};
  if (key == keys[0]) {
    w2.heading = turned(w2.heading, -1);
  } else if (key == keys[1]) {
    w2.heading = turned(w2.heading, 1);
  } else if (key == keys[2]) {
    w1.heading = turned(w1.heading, -1);
  } else if (key == keys[3]) {
    w1.heading = turned(w1.heading, 1);
  }

  if (w1.heading != w1.old_heading) heading_step(w1.heading, w1.dx, w1.dy);
  if (w2.heading != w2.old_heading) heading_step(w2.heading, w2.dx, w2.dy);

  move_and_test_border(w1);
  move_and_test_border(w2);
  // A worm that left the field is still tested: the reads cannot clear its flag.
  test_pixels(m, w1);
  test_pixels(m, w2);

  // outcome is written only when a worm has crashed; otherwise the caller's value stays.
  if (w1.crashed && w2.crashed) {
    outcome = RoundOutcome::both_crashed;
  } else if (w1.crashed) {
    outcome = RoundOutcome::player1_crashed;
  } else if (w2.crashed) {
    outcome = RoundOutcome::player2_crashed;
  }
  return w1.crashed || w2.crashed;
}

void draw_steps(Machine& m, const Worms& worms) {
  // A crashed worm's step is not drawn, nor worm 2's when worm 1 crashed: the round ended
  // before them.
  const WormState& w1 = worms.worm1;
  const WormState& w2 = worms.worm2;
  if (w1.crashed) return;
  m.screen().draw_line(w1.x, w1.y, w1.old_x, w1.old_y, w1.colour);
  if (w2.crashed) return;
  m.screen().draw_line(w2.x, w2.y, w2.old_x, w2.old_y, w2.colour);
}

bool play_frame(Machine& m, Worms& worms, RoundOutcome& outcome) {
  const bool over = move_worms(m, worms, outcome);
  // Also runs when the round is over: if only worm 2 crashed, worm 1's last step still reaches the
  // screen.
  draw_steps(m, worms);
  return over;
}

RoundOutcome play_frames(Machine& m, Worms& worms, RoundInPlay* in_play) {
  // Cleared however the frames end, the program's end included.
  struct Held {
    RoundInPlay* slot;
    ~Held() {
      if (slot != nullptr) slot->worms = nullptr;
    }
  } held{in_play};
  if (in_play != nullptr) in_play->worms = &worms;
  // This starting value is never returned, since the loop ends only after move_worms has set an
  // outcome.
  RoundOutcome outcome{};
  while (!play_frame(m, worms, outcome)) wait_seconds(m, 0.01f);
  return outcome;
}

RoundOutcome play_round(Machine& m, Worms& worms, const LevelRecord& level) {
  place_worms(worms, level);
  return play_frames(m, worms);
}

}  // namespace quorvex
