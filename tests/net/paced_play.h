#pragma once
// One machine's side of a network game paced as the window paces it, in the caller's
// process: what the network bench measures and the tests compare.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "input/counted_time.h"
#include "net/handshake.h"
#include "net/lockstep.h"
#include "tests/net/net_support.h"

namespace quorvex::net::test {

constexpr double kTickSeconds = 65536.0 / 1193180.0;

struct Side {
  std::uint64_t sent = 0, received = 0, stalls = 0, stalled_ms = 0, delay_changes = 0;
  int first_delay = 0, delay = 0;
  std::int64_t slowed_us = 0;  // how much later than their moments the ticks came in all
  double first_shared_s = 0;   // the joiner's: from joining to the first tick of both machines
  bool agreed = true;
};

// What a caller sees of the play as it goes: each of this machine's presses as it is made,
// with the tick it acts in, and each tick once its keys are taken.
class PlayWatch {
 public:
  virtual ~PlayWatch() = default;
  virtual void pressed(std::int64_t acts_at) = 0;
  virtual void after_tick(const Lockstep& lockstep, std::int64_t tick) = 0;
};

// One machine's paced play once its handshake is done: from the agreed begin, every tick at
// its moment as slowed, a turn key every so often, until `ticks`.
inline void play(net::NetGame& game, std::int64_t ticks, Side& side, Clock::time_point joined,
                 PlayWatch* watch = nullptr) {
  virt::VirtualMachine vm;
  Lockstep lockstep(*game.link, game.peer, game.seat, game.start.delay, vm.machine());
  lockstep.adapt_delay(game.seat == Seat::host && !game.delay_fixed);
  side.first_delay = lockstep.delay();
  const std::uint64_t sent0 = game.link->bytes_sent(), received0 = game.link->bytes_received();
  const auto real_us = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
  };
  // As the window paces: a tick more than a tick late starts the schedule again from there.
  TickPacer pacer(real_us() + us_until_begin(game), 0);
  std::int64_t tick = 0;
  for (; tick < ticks; ++tick) {
    const std::int64_t slowing = lockstep.slowing_us();
    pacer.slow_by(slowing);
    side.slowed_us += slowing;
    // Looking at each packet as it comes, as the window does.
    for (std::int64_t wait;
         (wait = pacer.wait_us(CountedTime::tick_start_us(tick), real_us())) > 0;) {
      pollfd fd{lockstep.wait_fd(), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>((wait + 999) / 1000));
      lockstep.look();
    }
    KeySource::State state;
    while ((state = lockstep.state_at(tick)) == KeySource::State::not_ready) {
      pollfd fd{lockstep.wait_fd(), POLLIN, 0};
      ::poll(&fd, 1, 10);
    }
    if (state == KeySource::State::closed) break;
    if (game.seat == Seat::joiner && tick == game.start.delay) {
      side.first_shared_s = std::chrono::duration<double>(Clock::now() - joined).count();
    }
    if (tick % 7 == 0) {
      lockstep.local_key(tick, tick % 14 == 0 ? "a" : "d");
      if (watch != nullptr) watch->pressed(tick + lockstep.delay());
    }
    std::vector<KeyString> presses;
    lockstep.at_tick_start(tick, vm->video(), presses);
    if (watch != nullptr) watch->after_tick(lockstep, tick);
  }
  lockstep.finish(tick, true);
  side.sent = game.link->bytes_sent() - sent0;
  side.received = game.link->bytes_received() - received0;
  side.stalls = lockstep.stalls();
  side.stalled_ms = lockstep.stalled_ms();
  side.delay = lockstep.delay();
  side.delay_changes = lockstep.delay_changes();
  side.agreed = lockstep.end() != Lockstep::End::disagreement;
}

}  // namespace quorvex::net::test
