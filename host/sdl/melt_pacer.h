#pragma once
// The pace of the melt on the real host. The melt itself runs as fast as the machine allows;
// at that speed a person would see nothing of it, so the host holds every block move back to
// its place in a schedule of so many steps a second, counted from the melt's first step.

#include <chrono>
#include <cstdint>

namespace quorvex::sdl {

class MeltPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // steps_per_second 0 (or anything not above 0): the melt runs unpaced.
  explicit MeltPacer(double steps_per_second) : steps_per_second_(steps_per_second) {}

  // A melt step has just been made at `now`: the moment the host should sleep until before the
  // game goes on (`now` or earlier: no sleep).
  Clock::time_point step(Clock::time_point now);

 private:
  // A pause longer than this since the previous step means that a new melt began: its schedule
  // starts afresh instead of letting it rush to catch up with the old one.
  static constexpr std::chrono::milliseconds kNewMeltGap{100};

  double steps_per_second_;
  bool started_ = false;
  Clock::time_point start_{};
  Clock::time_point previous_{};
  std::int64_t steps_ = 0;
};

}  // namespace quorvex::sdl
