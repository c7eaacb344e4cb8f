#pragma once
// The time of day as the game reads it: the PC's timer, which counts 1,193,180 / 65,536
// ticks a second (about 18.2), shown in hours, minutes, seconds and hundredths. A reading
// moves only at a tick, so the game's pace rests on the tick: a wait of 0.01 s lasts until
// the next one. Time passes only where the game pauses: in idle() between the passes of a
// wait, after_melt_step(), and wait_for_key.

#include <cstdint>

namespace quorvex {

class Host;

// The PC's timer: 1,193,180 Hz divided by 65,536, about 18.2 ticks a second.
constexpr std::int64_t kTimerHz = 1193180;
constexpr std::int64_t kTickDivisor = 65536;
constexpr std::int32_t kHundredthsPerDay = 8640000;

// The time of day at tick n of a run begun at start_hundredths: start + floor(n x 6,553,600 /
// 1,193,180) hundredths, from 0 again after midnight. Worked in integers: floating point can
// land one hundredth low.
constexpr std::int32_t hundredths_at_tick(std::int32_t start_hundredths, std::int64_t tick) {
  const std::int64_t h = start_hundredths + tick * (kTickDivisor * 100) / kTimerHz;
  return static_cast<std::int32_t>(h % kHundredthsPerDay);
}

// Whether a reading `now` has reached start + d. The target is a single, as the game works it.
// A reading below the wait's start has passed midnight and counts as that reading plus 86,400,
// so every wait lasts its length across midnight.
inline bool clock_reached(float now, float start, float d) {
  const float target = start + d;
  const double t = now < start ? static_cast<double>(now) + 86400.0 : static_cast<double>(now);
  return t >= static_cast<double>(target);
}

class Clock {
 public:
  explicit Clock(Host& host) : host_(host) {}
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Seconds since midnight at the latest tick (hundredths, as a single).
  float clock_seconds();
  // Between two passes of a busy wait: returns by the next tick or a key press. Called by
  // the waits alone, so that no loop of the game can spin without letting time pass.
  void idle();
  // After every block move of a melt, where the host paces it.
  void after_melt_step();

 private:
  Host& host_;
};

}  // namespace quorvex
