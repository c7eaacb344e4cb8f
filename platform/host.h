#pragma once
// What the machine needs from the host it runs on. The real host (an SDL window, the wall
// clock) and the virtual host (counted time, scripted keys) both implement it; game code never
// sees either, only the Machine.

#include <cstdint>

namespace quorvex {

class KeyboardQueue;
class VideoMemory;

class Host {
 public:
  virtual ~Host() = default;

  // Called once by the Machine's constructor: the memory the host shows and the queue it fills.
  virtual void attach(VideoMemory& video, KeyboardQueue& keyboard) = 0;

  // The time of day of the latest clock tick, in hundredths of a second since midnight
  // (0 to 8,639,999). Called on every pass of the game's busy loops: must not block. May end
  // the program (window closed, the virtual run's last tick) by throwing ProgramEnd.
  virtual std::int32_t time_of_day_hundredths() = 0;

  // Called between two passes of every busy wait. The real host sleeps a fraction of a
  // millisecond so that a round costs next to nothing; the virtual host advances its clock by
  // one fixed quantum, which is what moves a busy loop on deterministically.
  virtual void idle() = 0;

  // Returns once keyboard.press_count() differs from seen: a key went down after the call.
  // The virtual host jumps ahead to its next scripted event.
  virtual void wait_for_press(std::uint64_t seen) = 0;

  // Called after every block move of a melt; the real host paces melts here.
  virtual void after_melt_step() {}

  // Character 7 in printed text.
  virtual void bell() {}

  // True when a person sits at the screen: the fatal-error report then waits for a key.
  virtual bool interactive() const { return false; }

  // A fatal-error report, for the host's console (the real host writes it to stderr).
  virtual void report(const char* /*text*/) {}
};

}  // namespace quorvex
