// The rules of network play as a peer meets them, one at a time: the lockstep, the watchers'
// feed, the handshake and the link, each against a peer the test scripts (a link in the
// test's hands), so that every bound a hostile or merely unlucky peer reaches is seen to hold.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "hosts/common/network_play.h"
#include "hosts/virtual/virtual_host.h"
#include "net/handshake.h"
#include "net/lockstep.h"
#include "net/sockets/enet_link.h"
#include "net/watchers.h"
#include "tests/net/fake_link.h"

namespace quorvex::net {
namespace {

using test::FakeLink;
using Ticks = std::vector<std::vector<KeyString>>;
using SteadyClock = std::chrono::steady_clock;

constexpr PeerId kOther{1};

// One machine's lockstep against a peer the test plays.
class LockstepRules : public ::testing::Test {
 protected:
  std::unique_ptr<Lockstep> lockstep(Seat seat, int delay) {
    return std::make_unique<Lockstep>(link, kOther, seat, delay, vm.machine());
  }
  // The other machine's keys for `tick` alone, acknowledging all of ours up to it.
  void their_tick(std::int64_t tick, std::vector<KeyString> presses = {}) {
    link.arrive(kOther, Keys{tick, tick, {std::move(presses)}});
  }
  // Enters `tick`, which must be ready: the presses entered, by seat.
  std::vector<KeyString> enter(Lockstep& l, std::int64_t tick) {
    EXPECT_EQ(l.state_at(tick), KeySource::State::ready) << "tick " << tick;
    std::vector<KeyString> presses;
    l.at_tick_start(tick, vm->video(), presses);
    return presses;
  }
  std::size_t keys_sent() const { return link.sent_to<Keys>(kOther).size(); }

  FakeLink link;
  virt::VirtualMachine vm;
};

TEST_F(LockstepRules, TheHostsKeysEnterBeforeTheJoinersWithinATickOnBothMachines) {
  struct Case {
    Seat seat;
    std::vector<KeyString> entered;  // this machine presses x, the other y, for tick 1
  };
  for (const Case& c : {Case{Seat::host, {"x", "y"}}, Case{Seat::joiner, {"y", "x"}}}) {
    link = FakeLink();
    auto l = lockstep(c.seat, 1);
    l->local_key(0, "x");
    EXPECT_TRUE(enter(*l, 0).empty());
    their_tick(1, {"y"});
    EXPECT_EQ(enter(*l, 1), c.entered) << (c.seat == Seat::host ? "host" : "joiner");
  }
}

TEST_F(LockstepRules, KeysBeyondTheWindowAreNotKeptAndTheHonestOnesForThatTickEnter) {
  auto l = lockstep(Seat::host, 1);
  // Sent before this machine has entered anything: the window ends at tick kWindowTicks - 1.
  link.arrive(kOther, Keys{0, kWindowTicks, {{"X"}}});
  for (std::int64_t t = 0; t <= kWindowTicks; ++t) {
    if (t > 0) their_tick(t);
    EXPECT_TRUE(enter(*l, t).empty()) << "tick " << t;
  }
}

TEST_F(LockstepRules, AnAcknowledgementPastWhatWasSentStopsNoKeyFromGoing) {
  auto l = lockstep(Seat::host, 1);
  enter(*l, 0);
  link.arrive(kOther, Keys{1'000'000, 1, {{}}});
  l->local_key(1, "a");
  enter(*l, 1);
  // Waiting for the other's keys for tick 2, this machine sends its own at once.
  EXPECT_EQ(l->state_at(2), KeySource::State::not_ready);
  const Keys last = link.sent_to<Keys>(kOther).back();
  ASSERT_LE(last.first_tick, 2);
  ASSERT_GT(last.first_tick + static_cast<std::int64_t>(last.ticks.size()), 2);
  EXPECT_EQ(last.ticks[static_cast<std::size_t>(2 - last.first_tick)], std::vector<KeyString>{"a"});
}

TEST_F(LockstepRules, APeerThatRepeatsItselfPastTheLimitInASecondIsDropped) {
  struct Case {
    int packets;
    bool dropped;
  };
  // An honest peer repeats itself some fifty times a second: a thousand is a flood.
  for (const Case c : {Case{kUselessPackets, false}, Case{kUselessPackets + 1, true},
                       Case{100, false}, Case{1000, true}}) {
    link = FakeLink();
    auto l = lockstep(Seat::host, 1);
    for (int i = 0; i < c.packets; ++i) link.arrive(kOther, Keys{-1, 0, {}});
    l->state_at(0);
    EXPECT_EQ(link.dropped(kOther), c.dropped) << c.packets << " packets";
  }
}

TEST_F(LockstepRules, AFastTypistsPressesSpreadOverTicksThatEachPacketCarries) {
  auto l = lockstep(Seat::host, 1);
  std::vector<KeyString> typed;
  for (char c = 'a'; c < 'a' + 20; ++c) {
    typed.emplace_back(1, c);
    l->local_key(0, typed.back());
  }
  std::vector<KeyString> entered;
  for (std::int64_t t = 0; t <= 4; ++t) {
    if (t > 0) their_tick(t);
    const auto presses = enter(*l, t);
    EXPECT_LE(presses.size(), kMaxPressesPerTick) << "tick " << t;
    entered.insert(entered.end(), presses.begin(), presses.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(kSendGapMs + 1));
  }
  EXPECT_EQ(entered, typed);
  for (const Keys& k : link.sent_to<Keys>(kOther)) EXPECT_TRUE(decode(encode(k)).has_value());
}

TEST_F(LockstepRules, WaitingRepeatsTheKeysEveryRepeatIntervalAndNewKeysWaitForTheSendGap) {
  constexpr auto kFor = std::chrono::milliseconds(200);
  // Waiting for tick 1, which the other never sends.
  auto waiting = lockstep(Seat::host, 1);
  enter(*waiting, 0);
  const std::size_t before = keys_sent();
  for (const auto until = SteadyClock::now() + kFor; SteadyClock::now() < until;) {
    EXPECT_EQ(waiting->state_at(1), KeySource::State::not_ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A lost packet costs a waiting machine some tens of milliseconds, no more.
  const std::size_t repeats = keys_sent() - before;
  EXPECT_GE(repeats, kFor.count() / 50);
  EXPECT_LE(repeats, kFor.count() / kRepeatMs + 2);

  // Never waiting: a tick entered every half millisecond or so, each with a key of its own.
  link = FakeLink();
  auto busy = lockstep(Seat::host, 1);
  std::int64_t t = 0;
  for (const auto until = SteadyClock::now() + kFor; SteadyClock::now() < until; ++t) {
    if (t > 0) their_tick(t);
    busy->local_key(t, "a");
    enter(*busy, t);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // New keys leave within a small part of a tick, and no more often than the gap.
  const std::size_t sends = keys_sent();
  EXPECT_GE(sends, kFor.count() / 20) << t << " ticks";
  EXPECT_LE(sends, kFor.count() / kSendGapMs + 2) << t << " ticks";
}

TEST_F(LockstepRules, APeerThatAcknowledgesNothingMakesThisMachineHoldNoMoreThanTheDelays) {
  constexpr int kDelay = 2;
  auto l = lockstep(Seat::host, kDelay);
  for (std::int64_t t = 0; t < 500; ++t) {
    if (t >= kDelay) link.arrive(kOther, Keys{-1, t, {{}}});
    enter(*l, t);
  }
  EXPECT_LE(l->held_ticks(), static_cast<std::size_t>(2 * kDelay + 2));
}

// ---- The watchers' feed.

constexpr PeerId kWatcher{7};

Hello watcher_hello() {
  Hello h;
  h.role = Role::watcher;
  h.program_version = "v";
  return h;
}

class WatcherRules : public ::testing::Test {
 protected:
  WatcherRules() : watchers(link, watcher_hello(), Start{0, 0, 1}) {}
  void key(std::int64_t tick, const KeyString& key) {
    watchers.entered(tick, TickInput{TickInput::Kind::key, key});
  }
  void pump_after_gap() {
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    watchers.pump();
  }
  // No input a watcher is sent lies at a tick an earlier feed called whole, and every input
  // entered was sent.
  void expect_whole_ticks_stay_whole(std::size_t inputs) {
    std::int64_t whole = -1;
    std::size_t sent = 0;
    for (const Feed& f : link.sent_to<Feed>(kWatcher)) {
      for (const FeedEvent& e : f.events) EXPECT_GT(e.tick, whole) << "through " << whole;
      whole = std::max(whole, f.through);
      sent += f.events.size();
    }
    EXPECT_EQ(sent, inputs);
  }
  FakeLink link;
  Watchers watchers;
};

TEST_F(WatcherRules, ALiveFeedCallsWholeOnlyTheTicksBeforeTheOneUnderWay) {
  watchers.adopt(kWatcher);
  std::size_t inputs = 0;
  for (std::int64_t t = 0; t < 12; ++t) {
    watchers.tick_started(t);
    pump_after_gap();
    if (t % 3 == 0) {
      key(t, "a");
      ++inputs;
    }
    pump_after_gap();
  }
  expect_whole_ticks_stay_whole(inputs);
}

TEST_F(WatcherRules, ACatchUpWhosePacketEndsInsideATickCallsThatTickWholeOnlyAfterIt) {
  // The 256th input and the 257th share tick 255: the first packet ends inside it.
  std::size_t inputs = 0;
  for (std::int64_t t = 0; t < 256; ++t) {
    watchers.tick_started(t);
    key(t, "a");
    ++inputs;
  }
  for (int i = 0; i < 40; ++i, ++inputs) key(255, "b");
  watchers.tick_started(256);
  watchers.adopt(kWatcher);
  watchers.pump();
  ASSERT_GE(link.sent_to<Feed>(kWatcher).size(), 2u);
  expect_whole_ticks_stay_whole(inputs);
}

// Watchers at one place in the game are sent each packet as one (a relayed host's server
// fans it out); one catching up is sent its own until it has caught up, then joins them.
TEST_F(WatcherRules, WatchersAtOnePlaceShareEachPacketAndOneCatchingUpJoinsThemOnceCaughtUp) {
  const PeerId a{7}, b{8}, late{9};
  watchers.adopt(a);
  watchers.adopt(b);
  std::int64_t t = 0;
  const auto play = [&](std::int64_t until) {
    for (; t < until; ++t) {
      watchers.tick_started(t);
      key(t, t % 2 == 0 ? "a" : "d");
      pump_after_gap();
    }
  };
  play(300);
  ASSERT_FALSE(link.fanned.empty());
  for (const auto& peers : link.fanned) EXPECT_EQ(peers, (std::vector<PeerId>{a, b}));
  link.fanned.clear();
  watchers.adopt(late);
  play(310);
  // The late one's catch-up went to it alone; the last packets of the game went to all
  // three at once.
  const auto first_late = std::find_if(link.fanned.begin(), link.fanned.end(), [&](const auto& p) {
    return std::find(p.begin(), p.end(), late) != p.end();
  });
  ASSERT_NE(first_late, link.fanned.end());
  EXPECT_EQ(*first_late, std::vector<PeerId>{late});
  EXPECT_EQ(link.fanned.back(), (std::vector<PeerId>{a, b, late}));
  const auto inputs_of = [&](PeerId p) {
    std::vector<FeedEvent> all;
    for (const Feed& f : link.sent_to<Feed>(p))
      all.insert(all.end(), f.events.begin(), f.events.end());
    return all;
  };
  EXPECT_EQ(inputs_of(a).size(), 310u);
  EXPECT_EQ(inputs_of(late), inputs_of(a));
  EXPECT_EQ(inputs_of(b), inputs_of(a));
}

TEST_F(WatcherRules, ANinthWatcherMidGameIsRefusedAndNoStartGoesToIt) {
  for (std::uint32_t i = 0; i <= kMaxWatchers; ++i) {
    const PeerId p{20 + i};
    watchers.handle({LinkEvent::Kind::connected, p, {}, 0});
    watchers.handle({LinkEvent::Kind::message, p, watcher_hello(), 0});
    const bool room = i < kMaxWatchers;
    EXPECT_EQ(link.sent_to<Start>(p).size(), room ? 1u : 0u) << "watcher " << i + 1;
    const auto refusals = link.sent_to<Refuse>(p);
    EXPECT_EQ(refusals, room ? std::vector<Refuse>{}
                             : std::vector<Refuse>{Refuse{RefuseReason::watchers_full}})
        << "watcher " << i + 1;
  }
  EXPECT_EQ(watchers.watching(), kMaxWatchers);
}

TEST_F(WatcherRules, APeerThatNeverSaysWhoItIsOrSaysSomethingElseFirstIsLetGo) {
  const PeerId silent{30}, rude{31};
  watchers.handle({LinkEvent::Kind::connected, silent, {}, 0});
  watchers.handle({LinkEvent::Kind::connected, rude, {}, 0});
  watchers.handle({LinkEvent::Kind::message, rude, Ping{1, false}, 0});
  EXPECT_TRUE(link.dropped(rude));
  watchers.pump();
  EXPECT_FALSE(link.dropped(silent));
  std::this_thread::sleep_for(std::chrono::milliseconds(kHelloMs + 50));
  watchers.pump();
  EXPECT_TRUE(link.dropped(silent));
  EXPECT_EQ(watchers.watching(), 0u);
}

TEST_F(WatcherRules, AWatcherFromWhichNothingComesIsDroppedAsTooSlowSoonerOnceTheGameEnded) {
  struct Case {
    bool ended;
    std::uint32_t quiet_ms;
    bool dropped;
  };
  const std::vector<Case> cases = {{false, kWatcherQuietMs, false},
                                   {false, kWatcherQuietMs + 1, true},
                                   {true, kWatcherQuietAtEndMs, false},
                                   {true, kWatcherQuietAtEndMs + 1, true}};
  for (const Case& c : cases) {
    link = FakeLink();
    Watchers w(link, watcher_hello(), Start{0, 0, 1});
    w.adopt(kWatcher);
    if (c.ended) w.end(0);
    link.quiet[kWatcher] = c.quiet_ms;
    w.pump();
    const bool too_slow =
        !link.drops.empty() && link.drops.back() == std::pair{kWatcher, DropReason::too_slow};
    EXPECT_EQ(too_slow, c.dropped) << c.quiet_ms << " ms, ended " << c.ended;
  }
}

TEST(WatchFeedRules, AnInputAtATickTheHostCalledWholeIsNotEntered) {
  constexpr PeerId kHost{2};
  FakeLink link;
  WatchFeed feed(link, kHost);
  // Both come before the watcher has entered tick 10; the second brings an input for it late.
  link.arrive(kHost, Feed{10, {{3, false, "a"}}});
  link.arrive(kHost, Feed{12, {{10, false, "x"}, {11, false, "y"}}});
  virt::VirtualMachine vm;
  std::vector<std::pair<std::int64_t, KeyString>> entered;
  for (std::int64_t t = 0; t <= 12; ++t) {
    ASSERT_EQ(feed.state_at(t), KeySource::State::ready) << t;
    std::vector<KeyString> presses;
    feed.at_tick_start(t, vm->video(), presses);
    for (const KeyString& k : presses) entered.emplace_back(t, k);
  }
  const std::vector<std::pair<std::int64_t, KeyString>> want = {{3, "a"}, {11, "y"}};
  EXPECT_EQ(entered, want);
}

// ---- The handshake.

Hello player_hello() {
  Hello h;
  h.program_version = "v";
  return h;
}

TEST(HandshakeRules, AJoinerRefusesAStartThatCameBeforeTheHostsHello) {
  auto link = std::make_unique<FakeLink>();
  link->connect(kOther);
  link->arrive(kOther, Start{0, 0, 1});
  const Handshake shake = join_game(std::move(link), "host:1", player_hello(), {});
  EXPECT_FALSE(shake.game);
  EXPECT_EQ(shake.status, 1);
  EXPECT_EQ(shake.error, "the host at host:1 started a game before saying which data it has");
}

TEST(HandshakeRules, TheHostPlaysTheFirstPlayerToAnswerEveryPingAndLetsGoOfWhoBreaksTheRules) {
  const PeerId mute{2}, player{3}, rude{4};
  auto link = std::make_unique<FakeLink>();
  FakeLink& l = *link;
  // The player answers each ping; the mute one said Hello and answers nothing.
  l.on_send = [&l, answering = player](PeerId to, const Message& m) {
    if (const auto* ping = std::get_if<Ping>(&m); ping != nullptr && to == answering) {
      l.arrive(answering, Ping{ping->sequence, true});
    }
  };
  for (const PeerId p : {mute, player, rude}) l.connect(p);
  l.arrive(rude, Ping{0, true});
  l.arrive(mute, player_hello());
  l.arrive(player, player_hello());
  int polls = 0;
  HostOptions options;
  options.give_up = [&polls] { return ++polls > 1000; };
  Handshake shake = host_game(std::move(link), options, player_hello());
  ASSERT_TRUE(shake.game) << shake.error;
  EXPECT_EQ(shake.game->peer, player);
  FakeLink& after = static_cast<FakeLink&>(*shake.game->link);
  EXPECT_EQ(after.sent_to<Start>(player).size(), 1u);
  EXPECT_TRUE(after.dropped(rude));
  EXPECT_EQ(after.sent_to<Refuse>(mute), std::vector<Refuse>{Refuse{RefuseReason::game_full}});
  EXPECT_TRUE(after.sent_to<Start>(mute).empty());
}

TEST(HandshakeRules, ADataSetAHelloCannotDescribeIsRefusedNamingWhyAndTheLongestOneFits) {
  const std::size_t room = kMaxFiles - 1 - kFixedPictures.size();
  // Level pictures with the longest names a Hello carries, one more than there is room for.
  std::vector<LevelRecord> rows(room + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].picture_name = std::to_string(i) + std::string(kMaxFileNameBytes, 'p');
    rows[i].picture_name.resize(kMaxFileNameBytes);
  }
  const auto too_many = data_digests("no-such-directory", rows);
  EXPECT_EQ(undescribable(too_many), "the level table names " + std::to_string(room + 1) +
                                         " pictures of its own; a network game compares at most " +
                                         std::to_string(room));
  rows.pop_back();
  const auto files = data_digests("no-such-directory", rows);
  EXPECT_EQ(undescribable(files), "");
  const auto bytes = encode(our_hello(Role::player, files));
  EXPECT_LE(bytes.size(), kMaxPacketBytes);
  EXPECT_EQ(decode(bytes), Message(our_hello(Role::player, files)));
}

TEST(NetworkPlayRules, AtTheEndTheOtherPlayerHearsItBeforeAnyWatcherIsWaitedFor) {
  auto owned = std::make_unique<FakeLink>();
  FakeLink& link = *owned;
  std::optional<SteadyClock::time_point> told;
  link.on_send = [&told](PeerId to, const Message& m) {
    if (to == kOther && std::holds_alternative<Leave>(m)) told = SteadyClock::now();
  };
  // A watcher that keeps acknowledging and never takes the last of the game.
  link.queue[kWatcher] = 5;
  NetGame game;
  game.link = std::move(owned);
  game.peer = kOther;
  game.seat = Seat::host;
  game.hello = player_hello();
  game.watchers = {kWatcher};
  virt::VirtualMachine vm;
  NetworkPlay play(game, vm.machine(), {}, {});
  const auto start = SteadyClock::now();
  play.finish(0, false);
  ASSERT_TRUE(told);
  EXPECT_LT(*told - start, std::chrono::milliseconds(100));
  EXPECT_EQ(link.sent_to<Leave>(kWatcher).size(), 1u);
}

// ---- The link over ENet.

TEST(EnetLinkRules, APacketLongerThanAnyMessageIsNeverPutTogether) {
  constexpr auto kSettle = std::chrono::milliseconds(500);
  std::string error;
  auto host = EnetLink::listen(0, error);
  ASSERT_TRUE(host) << error;
  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(client, nullptr);
  ENetAddress to{};
  enet_address_set_host(&to, "127.0.0.1");
  to.port = host->port();
  ENetPeer* peer = enet_host_connect(client, &to, 2, 0);
  ASSERT_NE(peer, nullptr);
  bool connected = false, pinged = false;
  const auto until = SteadyClock::now() + std::chrono::seconds(5);
  std::optional<SteadyClock::time_point> sent;
  // After the ping, what the big packet would have become has long come.
  while (SteadyClock::now() < until && !(sent && SteadyClock::now() > *sent + kSettle)) {
    ENetEvent e;
    while (enet_host_service(client, &e, 1) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
    if (connected && !sent) {
      // A ping, then a digest's type byte and far more than any message: the reader would
      // refuse it, but the link must not even hold it whole.
      const auto ping = encode(Ping{5, false});
      enet_peer_send(peer, 0,
                     enet_packet_create(ping.data(), ping.size(), ENET_PACKET_FLAG_RELIABLE));
      std::vector<std::uint8_t> big(4 * kMaxPacketBytes, 0);
      big[0] = 6;
      enet_peer_send(peer, 1,
                     enet_packet_create(big.data(), big.size(), ENET_PACKET_FLAG_RELIABLE));
      enet_host_flush(client);
      sent = SteadyClock::now();
    }
    while (auto event = host->poll(1)) {
      if (event->kind == LinkEvent::Kind::message) pinged = true;
    }
  }
  EXPECT_TRUE(pinged);
  EXPECT_EQ(host->refused_packets(), 0u);
  enet_host_destroy(client);
}

}  // namespace
}  // namespace quorvex::net
