#pragma once
// What a network game asks of the host that paces its ticks to a real clock: to enter the
// next tick a little later than its moment, while this machine runs ahead of the other, and
// to let it look at its link as packets come between ticks, so that it knows when they came.
// The host never enters a tick earlier for it, so the game never runs faster than real time.

#include <cstdint>

namespace quorvex::net {

class TickPace {
 public:
  virtual ~TickPace() = default;
  // Microseconds later than its moment to enter the next tick: 0 when the two machines
  // agree, never more than a few percent of a tick.
  virtual std::int64_t slowing_us() const = 0;
  // The descriptor that becomes readable when a packet comes, and the look at what came.
  virtual int wait_fd() const = 0;
  virtual void look() = 0;
};

}  // namespace quorvex::net
