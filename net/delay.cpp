#include "net/delay.h"

#include <algorithm>

#include "net/protocol.h"
#include "platform/clock.h"

namespace quorvex::net {

int delay_for(std::uint32_t round_trip_ms, std::uint32_t spread_ms) {
  const std::int64_t cover_ms = round_trip_ms / 2 + std::int64_t{spread_ms};
  const std::int64_t tick_ms_scaled = kTickDivisor * 1000;  // a tick is this / kTimerHz ms
  const std::int64_t ticks = (cover_ms * kTimerHz + tick_ms_scaled - 1) / tick_ms_scaled;
  return static_cast<int>(std::clamp<std::int64_t>(ticks, kMinDelay, kMaxDelay));
}

}  // namespace quorvex::net
