#include "match/round_copy.h"

namespace quorvex {

void RoundCopy::take(Machine& machine, const Worms& worms) {
  machine_.video().take_contents(machine.video());
  machine_.text().take_state(machine.text().state());
  static_cast<KeyboardQueue&>(machine_.keyboard()) = machine.keyboard();
  worms_ = worms;
}

bool RoundCopy::frame_unless_over(RoundOutcome& outcome) {
  // The frame's first half draws nothing: only the worms and the key it read go back.
  const Worms worms_before = worms_;
  const KeyboardQueue keys_before = machine_.keyboard();
  if (move_worms(machine_, worms_, outcome)) {
    worms_ = worms_before;
    static_cast<KeyboardQueue&>(machine_.keyboard()) = keys_before;
    return true;
  }
  draw_steps(machine_, worms_);
  return false;
}

}  // namespace quorvex
