#pragma once
// The real clock: the local time of day as the PC's timer tick sees it. The time of day moves
// on only at the tick of 1,193,180 / 65,536 Hz (about 54.9 ms), and the game's pace rests on
// that: a round's frame waits until the clock has moved, which means until the next tick.

#include <cstdint>

namespace quorvex::sdl {

constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000;

// Hundredths of a second since midnight of the tick that was running at the given moment of
// the day (microseconds since local midnight, 0 to one day): the start of tick
// floor(t x 1,193,180 / 65,536 s), in hundredths rounded down. Readings within one tick are
// equal; the last tick of the day reads 8,639,999 at most.
std::int32_t tick_hundredths(std::int64_t day_microseconds);

// Microseconds from a moment of the day to the start of the next tick (at most one tick; the
// last tick of the day ends at midnight).
std::int64_t microseconds_to_next_tick(std::int64_t day_microseconds);

// Microseconds since local midnight of a moment given as microseconds since the epoch (UTC)
// and the local offset from UTC in seconds.
std::int64_t local_day_microseconds(std::int64_t utc_microseconds, std::int64_t utc_offset_seconds);

// The time of day at the latest tick. Cheap enough for every pass of a busy loop: one clock
// read and some integer arithmetic; the local offset from UTC (which daylight saving moves)
// is looked up again at most once a second. For one thread.
class WallClock {
 public:
  std::int32_t hundredths();
  // How long until the reading moves on.
  std::int64_t microseconds_to_next_tick();

 private:
  std::int64_t day_microseconds();

  std::int64_t offset_seconds_ = 0;
  std::int64_t offset_valid_until_us_ = 0;
};

}  // namespace quorvex::sdl
