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
