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
  // Held to a day, so that the conversion to the clock's integer count stays in range for
  // every rate: a melt paced slower than that is not seen as a melt anyway.
  const double seconds = std::min(static_cast<double>(steps_) / steps_per_second_, 86400.0);
  const auto offset =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const Clock::time_point due = start_ + offset;
  previous_ = std::max(now, due);
  return due;
}

}  // namespace quorvex::sdl
