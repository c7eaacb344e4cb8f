#pragma once
// Waiting with the clock. Every wait of the game is a busy loop over clock_seconds; each pass
// lets the host idle. A reading below the wait's start has passed midnight and counts as that
// reading plus 86,400, so every wait lasts its length across midnight.

#include "platform/machine.h"

namespace quorvex {

// Whether a reading `now` has reached start + d. The target is a single, as the game works it.
inline bool clock_reached(float now, float start, float d) {
  const float target = start + d;
  const double t = now < start ? static_cast<double>(now) + 86400.0 : static_cast<double>(now);
  return t >= static_cast<double>(target);
}

// Loops until clock_seconds has reached its first reading + d. Reads no keys.
inline void wait_seconds(Machine& m, float d) {
  const float start = m.clock_seconds();
  while (!clock_reached(m.clock_seconds(), start, d)) m.idle();
}

}  // namespace quorvex
