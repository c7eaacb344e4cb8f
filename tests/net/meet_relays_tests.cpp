// The peers a game reaches through the meeting server: each number the server relays is a
// peer of its own, told as connected once; a Relayed becomes that peer's message only when it
// comes from a relayed number and decodes; Gone, Closing and a refusal end peers; a message
// to a peer leaves wrapped for its number.

#include <gtest/gtest.h>

#include "net/meet_relays.h"

namespace quorvex::net {
namespace {

LinkEvent next(MeetRelays& relays) {
  auto e = relays.next();
  EXPECT_TRUE(e.has_value());
  return e.value_or(LinkEvent{});
}

TEST(MeetRelays, PeersComeSpeakAndGoByTheServersNumbers) {
  MeetRelays relays;
  const PeerId a = relays.add(7);
  const PeerId b = relays.add(9);
  ASSERT_NE(a, PeerId::none);
  ASSERT_NE(a, b);
  // A number already relayed is no second peer, and no game has more than a host's peers.
  EXPECT_EQ(relays.add(7), PeerId::none);
  for (std::uint32_t n = 100; n < 100 + kMaxRelayTargets - 2; ++n)
    EXPECT_NE(relays.add(n), PeerId::none);
  EXPECT_EQ(relays.add(99), PeerId::none);
  EXPECT_EQ(next(relays).kind, LinkEvent::Kind::connected);
  EXPECT_EQ(next(relays).peer, b);
  for (std::size_t i = 0; i < kMaxRelayTargets - 2; ++i) relays.next();

  const Message keys = Keys{3, 4, {{"a"}, {}}};
  // From b, from a number nobody relays, and bytes that are no message.
  EXPECT_TRUE(relays.handle(MeetRelayed{9, kRelayReliable, encode(keys)}));
  EXPECT_TRUE(relays.handle(MeetRelayed{8, 0, encode(keys)}));
  EXPECT_TRUE(relays.handle(MeetRelayed{7, 0, {0xFF, 1, 2}}));
  const LinkEvent heard = next(relays);
  EXPECT_EQ(heard.kind, LinkEvent::Kind::message);
  EXPECT_EQ(heard.peer, b);
  EXPECT_EQ(heard.message, keys);
  EXPECT_FALSE(relays.pending());
  EXPECT_EQ(relays.refused_packets(), 2u);

  const MeetRelay out = relays.wrap(a, keys, true);
  EXPECT_EQ(out.to, std::vector<std::uint32_t>{7});
  EXPECT_EQ(out.flags, kRelayReliable);
  EXPECT_EQ(decode(out.packet), keys);

  // Gone ends one peer; a KeepAlive is not these peers' business.
  EXPECT_TRUE(relays.handle(MeetGone{7}));
  EXPECT_FALSE(relays.handle(MeetKeepAlive{}));
  const LinkEvent gone = next(relays);
  EXPECT_EQ(gone.kind, LinkEvent::Kind::disconnected);
  EXPECT_EQ(gone.peer, a);
  EXPECT_FALSE(relays.has(a));
  EXPECT_TRUE(relays.has(b));
}

TEST(MeetRelays, TheServerGoingEndsEveryPeer) {
  for (const MeetReply& end :
       {MeetReply{MeetClosing{}}, MeetReply{MeetRefused{MeetRefusal::silent}}}) {
    MeetRelays relays;
    relays.add(1);
    relays.add(2);
    relays.next();
    relays.next();
    EXPECT_TRUE(relays.handle(end));
    EXPECT_EQ(next(relays).kind, LinkEvent::Kind::disconnected);
    EXPECT_EQ(next(relays).kind, LinkEvent::Kind::disconnected);
    EXPECT_TRUE(relays.empty());
  }
}

TEST(MeetRelays, ARemovedPeerIsToldOnlyWhenAsked) {
  MeetRelays relays;
  const PeerId a = relays.add(1), b = relays.add(2);
  relays.next();
  relays.next();
  relays.remove(a, false);
  EXPECT_FALSE(relays.pending());
  relays.remove(b, true);
  EXPECT_EQ(next(relays).peer, b);
  // What still comes from a removed peer's number is nobody's.
  relays.handle(MeetRelayed{1, 0, encode(Ping{})});
  EXPECT_FALSE(relays.pending());
}

TEST(MeetRelays, AReliablePacketIsAnsweredByAKeepAliveThatReachesNoGame) {
  MeetRelays relays;
  EXPECT_FALSE(relays.keep_alive().has_value());
  const PeerId a = relays.add(1);
  relays.add(2);
  relays.next();
  relays.next();
  // Just met: nothing is due yet, and a packet that may be lost is owed nothing.
  EXPECT_FALSE(relays.keep_alive().has_value());
  relays.handle(MeetRelayed{1, 0, encode(Ping{})});
  EXPECT_FALSE(relays.keep_alive().has_value());
  relays.handle(MeetRelayed{2, kRelayReliable, encode(Ping{})});
  const auto answer = relays.keep_alive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->to, std::vector<std::uint32_t>{2});
  EXPECT_EQ(answer->flags & kRelayReliable, 0);
  EXPECT_FALSE(decode(answer->packet).has_value());
  EXPECT_FALSE(relays.keep_alive().has_value());
  // Taken by the other side's link: its peer was heard, and its game hears nothing.
  relays.next();
  relays.next();
  relays.handle(MeetRelayed{1, 0, answer->packet});
  EXPECT_FALSE(relays.pending());
  EXPECT_EQ(relays.refused_packets(), 0u);
  EXPECT_LT(relays.quiet_ms(a), 50u);
}

// One message to several relayed peers is one Relay naming each number once; peers that are
// not relayed (a direct one, one gone) are left to whoever else carries them.
TEST(MeetRelays, OneMessageToSeveralPeersIsOneRelayTheServerFansOut) {
  MeetRelays relays;
  const PeerId a = relays.add(4), b = relays.add(5);
  const Message feed = Feed{12, {FeedEvent{3, false, "a"}}};
  const std::vector<PeerId> peers = {a, PeerId{3}, b, a};
  const auto out = relays.wrap(peers, feed, true);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->to, (std::vector<std::uint32_t>{4, 5}));
  EXPECT_EQ(out->flags, kRelayReliable);
  EXPECT_EQ(decode(out->packet), feed);
  EXPECT_FALSE(relays.wrap(std::vector<PeerId>{PeerId{3}}, feed, true).has_value());
  // A server that numbers someone 0 names nobody.
  EXPECT_EQ(relays.add(0), PeerId::none);
}

// A side that lets its peer go says so and why; the other side's link tells its game, with
// the reason, and forgets the peer, as a direct link's disconnection does.
TEST(MeetRelays, APeerLetGoHearsWhy) {
  MeetRelays host, watcher;
  const PeerId at_host = host.add(20);
  const PeerId at_watcher = watcher.add(10);
  host.next();
  watcher.next();
  const auto word = host.leave(at_host, static_cast<std::uint32_t>(DropReason::too_slow), true);
  ASSERT_TRUE(word.has_value());
  EXPECT_EQ(word->to, std::vector<std::uint32_t>{20});
  EXPECT_EQ(word->flags, kRelayReliable);
  EXPECT_FALSE(host.has(at_host));
  EXPECT_EQ(next(host).kind, LinkEvent::Kind::disconnected);
  EXPECT_FALSE(host.leave(at_host, 0, true).has_value());

  EXPECT_TRUE(watcher.handle(MeetRelayed{10, word->flags, word->packet}));
  const LinkEvent heard = next(watcher);
  EXPECT_EQ(heard.kind, LinkEvent::Kind::disconnected);
  EXPECT_EQ(heard.peer, at_watcher);
  EXPECT_EQ(heard.reason, static_cast<std::uint32_t>(DropReason::too_slow));
  EXPECT_FALSE(watcher.has(at_watcher));
  EXPECT_EQ(watcher.refused_packets(), 0u);
}

TEST(MeetRelays, PingsTimeTheRoundTripThroughTheServer) {
  MeetRelays relays;
  const PeerId a = relays.add(1);
  relays.wrap(a, Ping{0, false}, true);
  relays.handle(MeetRelayed{1, 0, encode(Ping{0, true})});
  // Measured at once here: no time passed, and a reply without a ping out is no sample.
  EXPECT_LT(relays.round_trip_ms(a), 50u);
  relays.handle(MeetRelayed{1, 0, encode(Ping{1, true})});
  EXPECT_LT(relays.round_trip_ms(a), 50u);
  EXPECT_LT(relays.quiet_ms(a), 50u);
}

}  // namespace
}  // namespace quorvex::net
