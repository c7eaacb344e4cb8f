#pragma once
// The input delay: how many ticks after it is pressed a key enters, on both machines. The
// host chooses it once, from the round trips the handshake measured, unless told.

#include <cstdint>

namespace quorvex::net {

// Enough whole ticks to cover half the round trip plus its spread, from kMinDelay to
// kMaxDelay.
int delay_for(std::uint32_t round_trip_ms, std::uint32_t spread_ms);

}  // namespace quorvex::net
