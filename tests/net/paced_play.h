#pragma once
// One machine's side of a network game paced as the window paces it, in the caller's
// process: what the network bench measures and the tests compare.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "input/counted_time.h"
#include "net/handshake.h"
#include "net/lockstep.h"
#include "tests/net/net_support.h"

namespace quorvex::net::test {

constexpr double kTickSeconds = 65536.0 / 1193180.0;

struct Side {
  std::uint64_t sent = 0, received = 0, stalls = 0, stalled_ms = 0;
  int delay = 0;
  double first_shared_s = 0;  // the joiner's: from joining to the first tick of both machines
  bool agreed = true;
};

// One machine's paced play once its handshake is done: every tick at its moment, a turn key
// every so often, until `ticks`.
inline void play(net::NetGame& game, std::int64_t ticks, Side& side, Clock::time_point joined) {
  virt::VirtualMachine vm;
  Lockstep lockstep(*game.link, game.peer, game.seat, game.start.delay, vm.machine());
  const std::uint64_t sent0 = game.link->bytes_sent(), received0 = game.link->bytes_received();
  const auto real_us = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
  };
  // As the window paces: a tick more than a tick late starts the schedule again from there.
  TickPacer pacer(real_us(), 0);
  std::int64_t tick = 0;
  for (; tick < ticks; ++tick) {
    const std::int64_t wait = pacer.wait_us(CountedTime::tick_start_us(tick), real_us());
    std::this_thread::sleep_for(std::chrono::microseconds(wait));
    KeySource::State state;
    while ((state = lockstep.state_at(tick)) == KeySource::State::not_ready) {
      pollfd fd{lockstep.wait_fd(), POLLIN, 0};
      ::poll(&fd, 1, 10);
    }
    if (state == KeySource::State::closed) break;
    if (game.seat == Seat::joiner && tick == game.start.delay) {
      side.first_shared_s = std::chrono::duration<double>(Clock::now() - joined).count();
    }
    if (tick % 7 == 0) lockstep.local_key(tick, tick % 14 == 0 ? "a" : "d");
    std::vector<KeyString> presses;
    lockstep.at_tick_start(tick, vm->video(), presses);
  }
  lockstep.finish(tick, true);
  side.sent = game.link->bytes_sent() - sent0;
  side.received = game.link->bytes_received() - received0;
  side.stalls = lockstep.stalls();
  side.stalled_ms = lockstep.stalled_ms();
  side.delay = lockstep.delay();
  side.agreed = lockstep.end() != Lockstep::End::disagreement;
}

}  // namespace quorvex::net::test
