// The meeting server's rules on a counted clock: codes, introductions, the relay and its
// fan-out, and every limit, through an outlet that keeps what the server sent.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "meet/rules.h"

namespace quorvex::meet {
namespace {

using namespace net;
using Bytes = std::vector<std::uint8_t>;

struct Sent {
  MeetReply reply;
  bool reliable = true;
};

class Recorder : public Outlet {
 public:
  void send(SessionId to, Bytes bytes, bool reliable) override {
    const auto reply = decode_meet_reply(bytes);
    ASSERT_TRUE(reply.has_value()) << "the server sent what a game cannot read";
    sent[to].push_back({*reply, reliable});
  }
  void let_go(SessionId who) override { gone.insert(who); }
  void journal(std::string_view line) override { lines.emplace_back(line); }

  // The messages for `to` since the last call.
  std::vector<MeetReply> take(SessionId to) {
    std::vector<MeetReply> out;
    for (const Sent& s : sent[to]) out.push_back(s.reply);
    sent[to].clear();
    return out;
  }
  std::map<SessionId, std::vector<Sent>> sent;
  std::set<SessionId> gone;
  std::vector<std::string> lines;
};

MeetEndpoint at(std::uint32_t address, std::uint16_t port = 40000) {
  return ipv4_endpoint(address, port);
}
MeetEndpoint v6_at(std::uint8_t last, std::uint8_t in_64) {
  MeetEndpoint e;
  e.family = 6;
  e.address = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, in_64, 0, 0, 0, 0, 0, 0, 0, last};
  e.port = 40000;
  return e;
}

class MeetRules : public testing::Test {
 protected:
  explicit MeetRules(Limits limits = {}) : limits_(limits) {}

  Rules& rules() {
    if (!rules_) {
      rules_ = std::make_unique<Rules>(limits_, out, [this] {
        // Past the script, a different number each draw.
        if (randoms.empty()) return (fallback_ = fallback_ * 6364136223846793005u + 1) >> 20;
        const std::uint64_t r = randoms.front();
        randoms.pop_front();
        return r;
      });
    }
    return *rules_;
  }
  SessionId connect(MeetEndpoint seen, MeetTransport t = MeetTransport::udp) {
    const SessionId id = next_++;
    rules().connected(id, t, seen, now);
    return id;
  }
  void say(SessionId id, const MeetRequest& m) { rules().received(id, encode_meet(m), now); }
  void later(std::uint64_t ms) {
    for (std::uint64_t step = 0; step < ms; step += 100) {
      now += std::min<std::uint64_t>(100, ms - step);
      rules().tick(now);
    }
  }
  // A host that holds a code, and the code.
  std::pair<SessionId, MeetCode> host(MeetEndpoint seen = at(0xC0000201),
                                      MeetTransport t = MeetTransport::udp) {
    const SessionId h = connect(seen, t);
    say(h, MeetRegister{kMeetVersion, {at(0xC0A80002, 24601)}});
    const auto replies = out.take(h);
    EXPECT_EQ(replies.size(), 1u);
    const auto* registered = replies.empty() ? nullptr : std::get_if<MeetRegistered>(&replies[0]);
    EXPECT_NE(registered, nullptr);
    return {h, registered ? registered->code : MeetCode{}};
  }
  MeetRefusal refusal_of(SessionId id) {
    const auto replies = out.take(id);
    EXPECT_FALSE(replies.empty());
    const auto* r = replies.empty() ? nullptr : std::get_if<MeetRefused>(&replies.back());
    EXPECT_NE(r, nullptr);
    EXPECT_TRUE(out.gone.contains(id));
    return r ? r->reason : MeetRefusal{0};
  }
  // A joiner relayed with its host: looks up, both go through the server.
  SessionId relayed_joiner(SessionId h, const MeetCode& code, MeetEndpoint seen,
                           MeetRole role = MeetRole::player) {
    const SessionId j = connect(seen);
    say(j, MeetLookup{kMeetVersion, role, code, {}});
    say(h, MeetPunched{j});
    say(j, MeetGoRelay{h});
    out.take(j);
    out.take(h);
    return j;
  }

  Limits limits_;
  Recorder out;
  std::deque<std::uint64_t> randoms;
  std::uint64_t now = 1'000'000;
  SessionId next_ = 1;
  std::uint64_t fallback_ = 1;
  std::unique_ptr<Rules> rules_;
};

TEST_F(MeetRules, AHostIsGivenACodeAndTheTwoAreIntroducedHostFirst) {
  randoms = {code_number(*parse_code("K7QM-2P9X"))};
  const auto [h, code] = host();
  EXPECT_EQ(format_code(code), "K7QM-2P9X");

  const SessionId j = connect(at(0xCB000507, 51000));
  const MeetEndpoint joiner_home = at(0x0A000005, 24601);
  say(j, MeetLookup{kMeetVersion, MeetRole::player, *parse_code("k7qm2p9x"), {joiner_home}});
  // The host hears first, with the joiner's address as the server sees it (and not its
  // addresses at home, which is another home); the joiner waits.
  EXPECT_EQ(out.take(h), (std::vector<MeetReply>{MeetIntroduce{
                             j, MeetRole::player, MeetTransport::udp, at(0xCB000507, 51000), {}}}));
  EXPECT_TRUE(out.take(j).empty());
  say(h, MeetPunched{j});
  EXPECT_EQ(out.take(j), (std::vector<MeetReply>{MeetIntroduce{
                             h, MeetRole::host, MeetTransport::udp, at(0xC0000201), {}}}));
  say(j, MeetDirect{h});
  EXPECT_EQ(out.lines.back(), "session 2 and session 1: direct");
  EXPECT_EQ(rules().relayed(), 0u);

  // A keep-alive is answered and keeps the code past the first minute.
  for (int i = 0; i < 6; ++i) {
    later(14'000);
    say(h, MeetKeepAlive{});
    say(j, MeetKeepAlive{});
  }
  EXPECT_EQ(out.take(h).size(), 6u);
  EXPECT_EQ(rules().games(), 1u);
  EXPECT_TRUE(out.gone.empty());
}

// Each side hears of the other's addresses at home only when the server sees both over UDP
// at one public IPv4 address, behind one router: at another home the same private address
// is a stranger's machine.
TEST_F(MeetRules, AddressesAtHomeAreHandedOnlyBetweenTwoSidesAtOnePublicAddress) {
  struct Case {
    const char* name;
    std::uint32_t joiner_at;  // the host is at 192.0.2.1
    MeetTransport host_by, joiner_by;
    bool handed;
  };
  constexpr auto udp = MeetTransport::udp, websocket = MeetTransport::websocket;
  const MeetEndpoint host_home = at(0xC0A80002, 24601), joiner_home = at(0xC0A80003, 24601);
  for (const Case& c : {Case{"one router", 0xC0000201, udp, udp, true},
                        Case{"two routers", 0xC0000202, udp, udp, false},
                        Case{"the joiner by WebSocket", 0xC0000201, udp, websocket, false},
                        Case{"the host by WebSocket", 0xC0000201, websocket, udp, false}}) {
    SCOPED_TRACE(c.name);
    later(1000);
    const auto [h, code] = host(at(0xC0000201), c.host_by);
    const SessionId j = connect(at(c.joiner_at, 51000), c.joiner_by);
    say(j, MeetLookup{kMeetVersion, MeetRole::player, code, {joiner_home}});
    say(h, MeetPunched{j});
    const auto to_host = out.take(h), to_joiner = out.take(j);
    ASSERT_FALSE(to_host.empty());
    ASSERT_FALSE(to_joiner.empty());
    EXPECT_EQ(std::get<MeetIntroduce>(to_host[0]).local,
              c.handed ? std::vector{joiner_home} : std::vector<MeetEndpoint>{});
    EXPECT_EQ(std::get<MeetIntroduce>(to_joiner[0]).local,
              c.handed ? std::vector{host_home} : std::vector<MeetEndpoint>{});
  }
}

TEST_F(MeetRules, AJoinerIsIntroducedAllTheSameWhenTheHostDoesNotAnswerOrEitherCameByWebSocket) {
  const auto [h, code] = host();
  const SessionId j = connect(at(0xCB000507));
  say(j, MeetLookup{kMeetVersion, MeetRole::player, code, {}});
  later(kPunchWaitMs - 100);
  EXPECT_TRUE(out.take(j).empty());
  later(100);
  ASSERT_EQ(out.take(j).size(), 1u);

  // Nothing to open for a side on WebSocket: the joiner hears at once, told how each came.
  const SessionId w = connect(v6_at(9, 1), MeetTransport::websocket);
  say(w, MeetLookup{kMeetVersion, MeetRole::watcher, code, {}});
  const auto to_joiner = out.take(w);
  ASSERT_EQ(to_joiner.size(), 1u);
  EXPECT_EQ(std::get<MeetIntroduce>(to_joiner[0]).transport, MeetTransport::udp);
  const auto to_host = out.take(h);
  ASSERT_EQ(to_host.size(), 2u);
  EXPECT_EQ(std::get<MeetIntroduce>(to_host[1]).transport, MeetTransport::websocket);
  EXPECT_EQ(std::get<MeetIntroduce>(to_host[1]).role, MeetRole::watcher);
  EXPECT_EQ(std::get<MeetIntroduce>(to_host[1]).seen, v6_at(9, 1));
}

TEST_F(MeetRules, RelayedPacketsGoUnchangedAndAHostsPacketFansOutToTheWatchersItNames) {
  const auto [h, code] = host();
  const SessionId j = connect(at(0xCB000507));
  say(j, MeetLookup{kMeetVersion, MeetRole::player, code, {}});
  say(h, MeetPunched{j});
  out.take(j);
  out.take(h);
  say(j, MeetGoRelay{h});
  EXPECT_EQ(out.take(j), (std::vector<MeetReply>{MeetRelaying{h}}));
  EXPECT_EQ(out.take(h), (std::vector<MeetReply>{MeetRelaying{j}}));
  EXPECT_EQ(rules().relayed(), 1u);

  const Bytes keys = {5, 0xFF, 0xFF, 0, 1, 2, 3};
  say(j, MeetRelay{0, {h}, keys});
  ASSERT_EQ(out.sent[h].size(), 1u);
  EXPECT_EQ(out.sent[h][0].reply, (MeetReply{MeetRelayed{j, 0, keys}}));
  EXPECT_FALSE(out.sent[h][0].reliable);
  out.take(h);

  const SessionId w1 = relayed_joiner(h, code, at(0xCB000508), MeetRole::watcher);
  const SessionId w2 = relayed_joiner(h, code, at(0xCB000509), MeetRole::watcher);
  // One not relayed, and one of another game: passed over.
  const auto [other_host, other_code] = host(at(0xC6336401));
  const SessionId stranger = relayed_joiner(other_host, other_code, at(0xCB00050A));
  const SessionId direct = connect(at(0xCB00050B));
  say(direct, MeetLookup{kMeetVersion, MeetRole::watcher, code, {}});
  say(h, MeetPunched{direct});
  out.take(direct);
  out.take(h);

  const Bytes feed = {8, 1, 2, 3, 4};
  say(h, MeetRelay{kRelayReliable, {w1, w2, stranger, direct}, feed});
  for (const SessionId w : {w1, w2}) {
    ASSERT_EQ(out.sent[w].size(), 1u) << w;
    EXPECT_EQ(out.sent[w][0].reply, (MeetReply{MeetRelayed{h, kRelayReliable, feed}}));
    EXPECT_TRUE(out.sent[w][0].reliable);
  }
  EXPECT_TRUE(out.take(stranger).empty());
  EXPECT_TRUE(out.take(direct).empty());
  // A joiner relays to its host alone.
  say(stranger, MeetRelay{0, {h}, feed});
  EXPECT_TRUE(out.take(h).empty());
  EXPECT_TRUE(out.gone.empty());
}

TEST_F(MeetRules, CodesComeFromTheSourceAndAreNotGivenAgainWithinADay) {
  const CodeNumber a = code_number(*parse_code("AAAA-AAAA"));
  const CodeNumber b = code_number(*parse_code("BBBB-BBBB"));
  const CodeNumber c = code_number(*parse_code("CCCC-CCCC"));
  // Above 31^8 is drawn again, as is a code already given today.
  randoms = {a, (std::uint64_t{1} << 40) - 1, a, b};
  const auto [h1, code1] = host(at(1));
  const auto [h2, code2] = host(at(2));
  EXPECT_EQ(code1, code_of(a));
  EXPECT_EQ(code2, code_of(b));
  rules().disconnected(h1, now);
  const SessionId j = connect(at(3));
  say(j, MeetLookup{kMeetVersion, MeetRole::player, code1, {}});
  EXPECT_EQ(refusal_of(j), MeetRefusal::no_game);

  // A day after, a code may come again; but never one still held, however old.
  later(0);
  now += kDayMs;
  randoms = {b, a};
  const auto [h3, code3] = host(at(4));
  EXPECT_EQ(code3, code_of(a));
  // A source that gives nothing new: the server says it is full rather than repeat.
  randoms = std::deque<std::uint64_t>(64, c);
  randoms.push_front(c);
  const auto [h4, code4] = host(at(5));
  EXPECT_EQ(code4, code_of(c));
  const SessionId h5 = connect(at(6));
  say(h5, MeetRegister{kMeetVersion, {}});
  EXPECT_EQ(refusal_of(h5), MeetRefusal::busy);
}

TEST_F(MeetRules, AHostLeavingEndsItsCodeAndTellsItsPeersAndAPeerLeavingTellsTheHost) {
  const auto [h, code] = host();
  const SessionId j = relayed_joiner(h, code, at(0xCB000507));
  const SessionId w = relayed_joiner(h, code, at(0xCB000508), MeetRole::watcher);
  rules().disconnected(w, now);
  EXPECT_EQ(out.take(h), (std::vector<MeetReply>{MeetGone{w}}));
  rules().disconnected(h, now);
  EXPECT_EQ(out.take(j), (std::vector<MeetReply>{MeetGone{h}}));
  EXPECT_TRUE(out.gone.contains(j));
  EXPECT_EQ(rules().sessions(), 0u);
  EXPECT_EQ(rules().games(), 0u);

  const auto [h2, code2] = host(at(7));
  const SessionId j2 = connect(at(8));
  rules().close(now);
  EXPECT_EQ(out.take(h2), (std::vector<MeetReply>{MeetClosing{}}));
  EXPECT_EQ(out.take(j2), (std::vector<MeetReply>{MeetClosing{}}));
  EXPECT_EQ(rules().sessions(), 0u);
  // What the addresses asked is kept as long as it bounds them, then forgotten.
  EXPECT_GT(rules().addresses(), 0u);
  later(limits_.address.pause_ms);
  EXPECT_EQ(rules().addresses(), 0u);
}

TEST_F(MeetRules, EveryMessageThatIsNotOneOrIsOutOfPlaceEndsItsConnection) {
  const auto [h, code] = host();
  struct Case {
    const char* name;
    bool as_host;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"a game's own packet first", false, {5, 0, 0}},
      {"a reply", false, encode_meet(MeetReply{MeetClosing{}})},
      {"a relay before any game", false, encode_meet(MeetRequest{MeetRelay{0, {h}, {1}}})},
      {"punched from a joiner-to-be", false, encode_meet(MeetRequest{MeetPunched{h}})},
      {"another version", false, encode_meet(MeetRequest{MeetRegister{kMeetVersion + 1, {}}})},
      {"a second registration", true, encode_meet(MeetRequest{MeetRegister{kMeetVersion, {}}})},
      {"a look-up by a host", true,
       encode_meet(MeetRequest{MeetLookup{kMeetVersion, MeetRole::player, code, {}}})},
      {"a truncated relay", true, Bytes{0x46, 0, 1, 2}},
  };
  std::uint32_t address = 100;
  for (const Case& c : cases) {
    const SessionId id = c.as_host ? host(at(++address)).first : connect(at(++address));
    rules().received(id, c.bytes, now);
    EXPECT_EQ(refusal_of(id), std::string_view(c.name) == "another version"
                                  ? MeetRefusal::version
                                  : MeetRefusal::unexpected)
        << c.name;
  }
  EXPECT_EQ(rules().sessions(), 1u);  // the first host alone
}

TEST_F(MeetRules, ASilentConnectionIsLetGoWithinSecondsAndAHostWithinItsKeepAlive) {
  // A moment read before a message heard after it is no silence.
  const auto [early, early_code] = host(at(9));
  rules().tick(now - 1);
  EXPECT_FALSE(out.gone.contains(early));
  rules().disconnected(early, now);
  const SessionId mute = connect(at(1));
  const auto [h, code] = host(at(2));
  const SessionId j = relayed_joiner(h, code, at(3));
  later(limits_.first_word_ms + 100);
  EXPECT_EQ(refusal_of(mute), MeetRefusal::silent);
  // The relayed joiner said nothing either: gone, and its host told.
  EXPECT_EQ(refusal_of(j), MeetRefusal::silent);
  EXPECT_EQ(out.take(h), (std::vector<MeetReply>{MeetGone{j}}));
  later(limits_.keep_alive_ms - limits_.first_word_ms - 200);
  EXPECT_FALSE(out.gone.contains(h));
  later(200);
  EXPECT_EQ(refusal_of(h), MeetRefusal::silent);
  EXPECT_EQ(rules().games(), 0u);
}

class MeetRulesLimits : public MeetRules {
 protected:
  static Limits small() {
    Limits l;
    l.games = 2;
    l.sessions = 6;
    l.address.connections = 3;
    return l;
  }
  MeetRulesLimits() : MeetRules(small()) {}
};

TEST_F(MeetRulesLimits, AsksASecondAnAddressThenAPauseAfterWrongCodes) {
  // The burst, then one a second; an IPv6 address counts by its /64.
  const auto [h, code] = host(v6_at(1, 5));
  for (std::uint8_t i = 2; i <= 4; ++i) {
    const SessionId id = connect(v6_at(i, 5));
    say(id, MeetLookup{kMeetVersion, MeetRole::watcher, code, {}});
    EXPECT_TRUE(out.take(id).empty()) << int(i);  // waiting for the host's punch
    rules().disconnected(id, now);
  }
  const SessionId fifth = connect(v6_at(5, 5));
  say(fifth, MeetLookup{kMeetVersion, MeetRole::watcher, code, {}});
  EXPECT_EQ(refusal_of(fifth), MeetRefusal::too_many_tries);
  // Another /64 asks as it likes.
  const SessionId elsewhere = connect(v6_at(5, 6));
  say(elsewhere, MeetLookup{kMeetVersion, MeetRole::watcher, code, {}});
  EXPECT_FALSE(out.gone.contains(elsewhere));
  rules().disconnected(elsewhere, now);
  later(500);
  const SessionId again = connect(v6_at(6, 5));
  say(again, MeetLookup{kMeetVersion, MeetRole::watcher, code, {}});
  EXPECT_FALSE(out.gone.contains(again));
  rules().disconnected(again, now);

  // Wrong codes: after the fifth, even the right one waits out the pause.
  const MeetEndpoint walker = at(0x0B000001);
  const MeetCode wrong = *parse_code("2222-2222");
  for (std::uint32_t i = 0; i < limits_.address.wrong_codes; ++i) {
    const SessionId id = connect(walker);
    say(id, MeetLookup{kMeetVersion, MeetRole::player, wrong, {}});
    EXPECT_EQ(refusal_of(id), MeetRefusal::no_game) << i;
    later(600);
  }
  const SessionId paused = connect(walker);
  say(paused, MeetLookup{kMeetVersion, MeetRole::player, code, {}});
  EXPECT_EQ(refusal_of(paused), MeetRefusal::too_many_tries);
  for (std::uint32_t waited = 0; waited < limits_.address.pause_ms; waited += 10'000) {
    later(10'000);
    say(h, MeetKeepAlive{});
  }
  const SessionId after = connect(walker);
  say(after, MeetLookup{kMeetVersion, MeetRole::player, code, {}});
  EXPECT_FALSE(out.gone.contains(after));
}

TEST_F(MeetRulesLimits, GamesAndConnectionsAtOnceAreBounded) {
  host(at(1));
  host(at(2));
  const SessionId third = connect(at(3));
  say(third, MeetRegister{kMeetVersion, {}});
  EXPECT_EQ(refusal_of(third), MeetRefusal::busy);
  // Three connections an address; six in all.
  connect(at(4));
  connect(at(4));
  connect(at(4));
  const SessionId fourth = connect(at(4));
  EXPECT_EQ(refusal_of(fourth), MeetRefusal::busy);
  connect(at(5));
  const SessionId seventh = connect(at(6));
  EXPECT_EQ(refusal_of(seventh), MeetRefusal::busy);
  EXPECT_EQ(rules().sessions(), 6u);
}

TEST_F(MeetRules, RelayedBytesACapAboveAGameAndARefusalFarAbove) {
  const auto [h, code] = host();
  const SessionId j = relayed_joiner(h, code, at(0xCB000507));
  const Bytes packet(1000, 5);
  // A second at the cap goes through; past it, packets that may be lost are not forwarded,
  // those that must arrive are.
  for (std::uint32_t sent = 0; sent + packet.size() <= limits_.relay_cap_bytes; sent += 1000) {
    say(j, MeetRelay{0, {h}, packet});
  }
  const std::size_t through = out.take(h).size();
  EXPECT_EQ(through, limits_.relay_cap_bytes / 1000);
  say(j, MeetRelay{0, {h}, packet});
  EXPECT_TRUE(out.take(h).empty());
  EXPECT_EQ(rules().capped_packets(), 1u);
  say(j, MeetRelay{kRelayReliable, {h}, packet});
  EXPECT_EQ(out.take(h).size(), 1u);
  // The next second starts afresh.
  later(1000);
  say(j, MeetRelay{0, {h}, packet});
  EXPECT_EQ(out.take(h).size(), 1u);
  // Far above: the sender is let go, the host told.
  for (std::uint32_t sent = 0; sent <= limits_.relay_refuse_bytes; sent += 1000) {
    say(j, MeetRelay{kRelayReliable, {h}, packet});
  }
  EXPECT_EQ(refusal_of(j), MeetRefusal::too_fast);
  const auto to_host = out.take(h);
  EXPECT_EQ(to_host.back(), (MeetReply{MeetGone{j}}));
  EXPECT_FALSE(out.gone.contains(h));
}

TEST_F(MeetRules, MessagesOfAnyKindASecondAreBoundedToo) {
  const auto [h, code] = host();
  for (std::uint32_t i = 0; i + 1 < limits_.messages_a_second; ++i) say(h, MeetKeepAlive{});
  later(1000);
  for (std::uint32_t i = 0; i < limits_.messages_a_second; ++i) say(h, MeetKeepAlive{});
  EXPECT_FALSE(out.gone.contains(h));
  say(h, MeetKeepAlive{});
  EXPECT_EQ(refusal_of(h), MeetRefusal::too_fast);
}

}  // namespace
}  // namespace quorvex::meet
