#pragma once
// The input delay: how many ticks after it is pressed a key enters, on both machines. With
// both machines' ticks kept together (net/tick_sync.h), a machine's keys for tick T leave
// when it enters T - delay and go again with each tick after until the other has them; the
// other needs them when it enters T. So the delay covers the way one way and its spread, and
// one tick more, for a packet lost on the way: its keys come with the next. The host chooses
// it from the round trips the handshake measured, unless told, and again from how early the
// keys came while the game went on.

#include <cstdint>

namespace quorvex::net {

// Enough whole ticks to cover half the round trip and twice its spread, and one more; from
// kMinDelay to kMaxDelay.
int delay_for(std::uint32_t round_trip_ms, std::uint32_t spread_ms);
// The delay that the keys' measured lateness asks for, playing at `delay`: low_early_ms is
// how early all but the latest few of the other's keys came (net/tick_sync.h).
int delay_for_early(int delay, int low_early_ms);

}  // namespace quorvex::net
