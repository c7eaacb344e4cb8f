#include "host/sdl/melt_pacer.h"

#include <algorithm>
#include <cmath>

namespace quorvex::sdl {

MeltPacer::Clock::time_point MeltPacer::step(Clock::time_point now) {
  if (!(steps_per_second_ > 0) || !std::isfinite(steps_per_second_)) return now;
  if (!started_ || now - previous_ > kNewMeltGap) {
    started_ = true;
    start_ = now;
    steps_ = 0;
  } else {
    ++steps_;
  }
  const auto offset = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(steps_) / steps_per_second_));
  const Clock::time_point due = start_ + offset;
  previous_ = std::max(now, due);
  return due;
}

}  // namespace quorvex::sdl
