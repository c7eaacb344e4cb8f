#pragma once
// A round as a value: a copy of the round's state between two frames (the screen it reads
// and draws, the text colour a line of colour -1 takes, the keyboard queue, both worms) on a
// machine of its own, so that frames can be played on it without the flow, exactly as the
// flow plays them on the real round. A network game's window shows a copy played ahead of the
// game with the keys known so far.

#include "match/worm.h"
#include "platform/machine.h"
#include "platform/still_host.h"

namespace quorvex {

class RoundCopy {
 public:
  RoundCopy() = default;
  RoundCopy(const RoundCopy&) = delete;
  RoundCopy& operator=(const RoundCopy&) = delete;

  // Becomes the round that `machine` and `worms` stand at between two frames. The screen
  // takes only what differs from what the copy held (VideoMemory::take_contents), so a host
  // showing the copy draws what changed.
  void take(Machine& machine, const Worms& worms);

  // A press entering the copy's keyboard queue at a tick start, as it enters the machine's.
  void enter(const KeyString& key) { machine_.keyboard().enter(key); }
  // The next frame on the copy, as the round plays it, unless that frame ends the round: then
  // the copy stays as it stood before it, and the frame's outcome is given (true).
  bool frame_unless_over(RoundOutcome& outcome);
  // The next frame, whatever it does.
  bool frame(RoundOutcome& outcome) { return play_frame(machine_, worms_, outcome); }

  const VideoMemory& video() const { return machine_.video(); }
  const Worms& worms() const { return worms_; }
  const KeyboardQueue& keys() { return machine_.keyboard(); }

 private:
  StillHost host_;
  Machine machine_{host_};
  Worms worms_;
};

}  // namespace quorvex
