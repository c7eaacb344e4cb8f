// Keeping two machines' ticks together: the measure of how early the other's keys come and
// the slowing it asks for, on moments the test gives; the host's reading of the joiner's
// clock; the agreed begin; the delay chosen again and changed at one tick on both machines.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "hosts/common/level_rows.h"
#include "hosts/common/network_play.h"
#include "hosts/virtual/virtual_host.h"
#include "net/delay.h"
#include "net/handshake.h"
#include "net/lockstep.h"
#include "net/tick_sync.h"
#include "tests/net/net_support.h"

namespace quorvex::net {
namespace {

// Both machines' measures where the other's keys for each tick come `theirs_early` ms before
// this machine is due to enter it, and this machine's come `ours_early` ms before the other's
// moment; ticks 55 ms apart.
TickSync measured(int theirs_early, int ours_early, int ticks = 40) {
  TickSync sync;
  for (int t = 0; t < ticks; ++t) {
    const auto due = static_cast<std::uint32_t>(1000 + 55 * t);
    sync.arrived(t, due - static_cast<std::uint32_t>(theirs_early));
    sync.due(t, due);
  }
  TickSync other;
  for (int t = 0; t < ticks; ++t) {
    other.arrived(t, static_cast<std::uint32_t>(1000 + 55 * t - ours_early));
    other.due(t, static_cast<std::uint32_t>(1000 + 55 * t));
  }
  sync.reported(other.early_ms(), other.low_early_ms());
  return sync;
}

TEST(TickSync, OnlyTheMachineAheadSlowsAndNeverByMoreThanAFewPercentOfATick) {
  struct Case {
    const char* name;
    int theirs_early, ours_early;
    double ahead_ms;
    std::int64_t slowing_us;
  };
  const std::int64_t most = std::llround(kMaxSlowing * kTickUs);
  const std::vector<Case> cases = {
      {"together", 60, 60, 0, 0},
      {"within the measure's noise", 58, 61, 1.5, 0},
      // Its keys come 20 ms earlier there and the other's 20 ms later here: 20 ms ahead.
      {"ahead a little", 40, 80, 20, std::llround(kMaxSlowing * kTickUs * 20 / 60)},
      {"ahead far", -100, 200, 150, most},
      {"behind: it never hurries", 80, 40, -20, 0},
      {"held back every tick, behind", -30, 150, 90, most},
  };
  for (const Case& c : cases) {
    const TickSync sync = measured(c.theirs_early, c.ours_early);
    ASSERT_TRUE(sync.ahead_ms()) << c.name;
    EXPECT_DOUBLE_EQ(*sync.ahead_ms(), c.ahead_ms) << c.name;
    EXPECT_EQ(sync.slowing_us(), c.slowing_us) << c.name;
    EXPECT_GE(sync.slowing_us(), 0) << c.name;
    EXPECT_LE(sync.slowing_us(), most) << c.name;
  }
}

TEST(TickSync, KeysThatComeAfterTheirTickWasDueCountAsLateAndTooFewMeasuresSayNothing) {
  TickSync sync;
  // Due at 1000, the keys at 1030: 30 ms late; then each 10 ms early.
  sync.due(0, 1000);
  sync.arrived(0, 1030);
  for (int t = 1; t < 9; ++t) {
    sync.arrived(t, static_cast<std::uint32_t>(1000 + 55 * t - 10));
    sync.due(t, static_cast<std::uint32_t>(1000 + 55 * t));
  }
  EXPECT_EQ(sync.low_early_ms(), -30);
  EXPECT_EQ(sync.early_ms(), (-30 + 8 * 10 + 4) / 9);
  // Fewer than kLeastTicks: no measure, so no slowing whatever the other says.
  TickSync few;
  few.arrived(0, 990);
  few.due(0, 1000);
  few.reported(500, 500);
  EXPECT_EQ(few.early_ms(), kNoEarly);
  EXPECT_FALSE(few.ahead_ms());
  EXPECT_EQ(few.slowing_us(), 0);
  // A restart forgets what was measured of the old delay.
  TickSync restarted = measured(40, 80);
  restarted.restart(45);
  EXPECT_EQ(restarted.early_ms(), kNoEarly);
  EXPECT_EQ(restarted.slowing_us(), 0);
}

TEST(TickSync, TheHostReadsTheJoinersClockAgainstTheMiddleOfTheRoundTrip) {
  // Sent at 1000, answered at 1100, the joiner's clock read 5050 on the way: 4000 ahead.
  ClockSample s = clock_sample(1000, 1100, 5050);
  EXPECT_EQ(s.round_trip_ms, 100u);
  EXPECT_EQ(s.offset_ms, 4000);
  // Clocks that wrap read as differences; a joiner's clock behind reads negative.
  s = clock_sample(0xFFFF'FFF0U, 0x10, 0xFFFF'FF00U);
  EXPECT_EQ(s.round_trip_ms, 0x20u);
  EXPECT_EQ(s.offset_ms, -0x100);
}

TEST(TickSync, TheDelayIsChosenAgainFromHowEarlyTheKeysCame) {
  struct Case {
    int delay, low_early_ms, wanted;
  };
  // A tick is 54.925 ms: keys that came 100 ms early at delay 3 took 65 ms on the way.
  const std::vector<Case> cases = {{3, 100, 3}, {3, 50, 4},  {3, 160, 2},  {2, 114, 1},
                                   {2, 113, 2}, {2, 100, 2}, {1, -600, 8}, {8, 400, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(delay_for_early(c.delay, c.low_early_ms), c.wanted)
        << c.delay << " " << c.low_early_ms;
  }
}

// ---- The handshake's begin, over 127.0.0.1: both machines in this process share a clock.

TEST(TickSync, BothMachinesBeginAtOneMomentThroughADelayedRelay) {
  const auto data = std::filesystem::path(QUORVEX_DATA_DIR);
  const auto files = data_digests(data, level_rows(data));
  const std::uint16_t port = test::free_port();
  test::Relay relay(port, {40, 10, 0, 0});
  std::optional<NetGame> hosted;
  HostOptions options;
  options.delay = 5;
  std::thread hosting([&] {
    auto shake = host_directly(port, options, our_hello(Role::player, files));
    hosted = std::move(shake.game);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto joined = join_directly({"127.0.0.1", relay.port()}, our_hello(Role::player, files), {});
  hosting.join();
  ASSERT_TRUE(hosted);
  ASSERT_TRUE(joined.game);
  // Forty ms one way: the host starting when it sent the Start would run 40 ms ahead.
  const auto apart = static_cast<std::int32_t>(hosted->begin_ms - joined.game->begin_ms);
  EXPECT_LE(std::abs(apart), 12) << apart;
  // Both begin after the Start has come, not before.
  EXPECT_GT(us_until_begin(*joined.game), 0);
  // --delay is the delay, and stays.
  EXPECT_EQ(hosted->start.delay, 5);
  EXPECT_EQ(joined.game->start.delay, 5);
  EXPECT_TRUE(hosted->delay_fixed);
}

// ---- Two locksteps in this thread, their links joined in memory.

// One end of a link whose packets reach the other end at once, each in order.
class MemoryLink final : public Link {
 public:
  MemoryLink* other = nullptr;
  std::deque<Message> incoming;
  std::optional<LinkEvent> poll(std::uint32_t) override {
    if (incoming.empty()) return std::nullopt;
    LinkEvent e{LinkEvent::Kind::message, PeerId{1}, std::move(incoming.front()), 0};
    incoming.pop_front();
    return e;
  }
  void send(PeerId, const Message& m, bool) override { other->incoming.push_back(m); }
  void flush() override {}
  void disconnect_later(PeerId) override {}
  void drop(PeerId) override {}
  void drop(PeerId, DropReason) override {}
  std::size_t queued(PeerId) const override { return 0; }
  std::uint32_t round_trip_ms(PeerId) const override { return 0; }
  std::uint32_t round_trip_spread_ms(PeerId) const override { return 0; }
  std::uint32_t quiet_ms(PeerId) const override { return 0; }
  int socket_fd() const override { return -1; }
  std::uint64_t refused_packets() const override { return 0; }
  std::uint64_t bytes_sent() const override { return 0; }
  std::uint64_t bytes_received() const override { return 0; }
};

struct Played {
  std::vector<std::vector<KeyString>> host, joiner;  // the presses each entered, by tick
  std::vector<int> host_delay, joiner_delay;         // the delay at each tick
};

// Both machines tick by tick, each pressing at every fifth tick, the host choosing the delay
// again unless `fixed`. Both run here, a tick apart at most: the keys come at once, not
// before, so the host's measure asks for a longer delay.
Played play_in_memory(int ticks, bool fixed) {
  MemoryLink host_link, joiner_link;
  host_link.other = &joiner_link;
  joiner_link.other = &host_link;
  virt::VirtualMachine host_vm, joiner_vm;
  Lockstep host(host_link, PeerId{1}, Seat::host, 2, host_vm.machine());
  Lockstep joiner(joiner_link, PeerId{1}, Seat::joiner, 2, joiner_vm.machine());
  host.adapt_delay(!fixed);
  Played played;
  // Each enters its next tick whenever it can, as two machines do.
  int next[2] = {0, 0};
  while (next[0] < ticks && next[1] < ticks) {
    for (int i = 0; i < 2; ++i) {
      Lockstep& side = i == 0 ? host : joiner;
      const int t = next[i];
      if (side.state_at(t) != KeySource::State::ready) continue;
      if (t % 5 == 0) side.local_key(t, i == 0 ? "a" : "d");
      std::vector<KeyString> presses;
      side.at_tick_start(t, (i == 0 ? host_vm : joiner_vm)->video(), presses);
      (i == 0 ? played.host : played.joiner).push_back(presses);
      (i == 0 ? played.host_delay : played.joiner_delay).push_back(side.delay());
      ++next[i];
    }
  }
  // The ticks both entered.
  const auto both = static_cast<std::size_t>(std::min(next[0], next[1]));
  played.host.resize(both);
  played.joiner.resize(both);
  played.host_delay.resize(both);
  played.joiner_delay.resize(both);
  return played;
}

TEST(TickSync, TheDelayChangesAtOneTickOnBothMachinesWhoseGamesStayTheSame) {
  const Played played =
      play_in_memory(static_cast<int>(kAdaptTicks + kChangeAheadTicks + 60), false);
  EXPECT_EQ(played.host, played.joiner);
  EXPECT_EQ(played.host_delay, played.joiner_delay);
  // Named at the choice and taken that many ticks on, by both.
  const auto changed = static_cast<std::size_t>(kAdaptTicks + kChangeAheadTicks);
  EXPECT_EQ(played.host_delay[changed - 1], 2);
  EXPECT_GT(played.host_delay[changed], 2);
  // Every press entered once, in order, on both: none lost in the change.
  std::size_t presses = 0;
  for (const auto& tick : played.host) presses += tick.size();
  EXPECT_EQ(
      presses,
      2 * ((played.host.size() - 1 - static_cast<std::size_t>(played.host_delay.back())) / 5 + 1));
}

TEST(TickSync, AGivenDelayStays) {
  const Played played =
      play_in_memory(static_cast<int>(kAdaptTicks + kChangeAheadTicks + 60), true);
  EXPECT_EQ(played.host, played.joiner);
  for (const int d : played.host_delay) EXPECT_EQ(d, 2);
  for (const int d : played.joiner_delay) EXPECT_EQ(d, 2);
}

}  // namespace
}  // namespace quorvex::net
