#include "net/delay.h"

#include <algorithm>

#include "net/protocol.h"
#include "platform/clock.h"

namespace quorvex::net {

namespace {

// What a measure of the keys' way leaves unmeasured: the rest of its spread.
constexpr std::int64_t kSafetyMs = 5;

// Whole ticks that cover `cover_ms`, and one for a lost packet.
int ticks_covering(std::int64_t cover_ms) {
  const std::int64_t tick_ms_scaled = kTickDivisor * 1000;  // a tick is this / kTimerHz ms
  const std::int64_t ticks =
      (std::max<std::int64_t>(cover_ms, 0) * kTimerHz + tick_ms_scaled - 1) / tick_ms_scaled;
  return static_cast<int>(std::clamp<std::int64_t>(ticks + 1, kMinDelay, kMaxDelay));
}

}  // namespace

int delay_for(std::uint32_t round_trip_ms, std::uint32_t spread_ms) {
  return ticks_covering(round_trip_ms / 2 + 2 * std::int64_t{spread_ms});
}

int delay_for_early(int delay, int low_early_ms) {
  // The keys of tick T left a delay's ticks before T was due and came low_early_ms before it:
  // their way took the rest.
  const std::int64_t way_ms = (std::int64_t{delay} * kTickDivisor * 1000) / kTimerHz - low_early_ms;
  return ticks_covering(way_ms + kSafetyMs);
}

}  // namespace quorvex::net
