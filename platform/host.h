#pragma once
// What the machine needs from the host it runs on. The real host (an SDL window, the wall
// clock) and the virtual host (counted time, scripted keys) both implement it; game code never
// sees either, only the Machine, which asks end_status() after every call that may wait and
// unwinds to main when the host says the program is over.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvex {

class KeyboardQueue;
class VideoMemory;

class Host {
 public:
  virtual ~Host() = default;

  // Once, from the Machine's constructor: the memory the host shows and the queue it fills.
  virtual void attach(VideoMemory& video, KeyboardQueue& keyboard) = 0;

  // Every pass of a busy loop: the time of day of the latest clock tick in hundredths since
  // midnight (0 to 8,639,999); never blocks.
  virtual std::int32_t time_of_day_hundredths() = 0;

  // Between two passes of a busy wait: returns by the next clock tick, at a key press, or as
  // soon as the program is over (the virtual host moves its clock on by one quantum).
  virtual void idle() = 0;

  // wait_for_key: returns once keyboard.press_count() differs from seen, or the program is over.
  virtual void wait_for_press(std::uint64_t seen) = 0;

  // After every block move of a melt: may hold the game back to pace the melt; returns at
  // once when the program is over.
  virtual void after_melt_step() {}

  // The exit status once the program has been ended from outside (the window closed, the
  // virtual run's last tick), empty until then. Any thread; stays set once set.
  virtual std::optional<int> end_status() const { return std::nullopt; }

  // Character 7 in printed text.
  virtual void bell() {}

  // True when a person sits at the screen: a message the program ends with then stays on it
  // until a key is pressed.
  virtual bool interactive() const { return false; }

  // A line the program ends with (a fatal-error report, a refused picture) for the host's
  // console. Called while memory may have run out: asks for none where it can.
  virtual void report(std::string_view /*text*/) {}
};

}  // namespace quorvex
