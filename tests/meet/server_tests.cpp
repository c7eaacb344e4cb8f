// quorvex-meet itself on 127.0.0.1 and ::1: scripted hosts, joiners and watchers over ENet and
// over WebSocket, the relay forwarding a game's bytes unchanged both ways, the limits
// refusing, and the one port it takes when asked for any.

#include <gtest/gtest.h>

#include "net/protocol.h"
#include "tests/meet/meet_support.h"

namespace quorvex::meet {
namespace {

using namespace net;
using namespace test;

template <typename T, typename Client>
T expect_next(Client& c, std::chrono::milliseconds limit = 3s) {
  const auto m = c.next(limit);
  EXPECT_TRUE(m.has_value()) << "nothing came";
  if (!m) return T{};
  const T* t = std::get_if<T>(&*m);
  EXPECT_NE(t, nullptr) << "another message came: " << m->index();
  return t != nullptr ? *t : T{};
}

// A game's own packets, as the lockstep sends them.
const Bytes kKeys = encode(Message{Keys{17, 18, {{}, {"A", std::string("\0K", 2)}, {"\r"}}}});
const Bytes kFeed = encode(Message{Feed{40, {{3, false, "a"}, {40, true, ""}}}});

TEST(MeetServer, AHostAndAJoinerOverEnetAreIntroducedThenRelayedWithTheirBytesUnchanged) {
  MeetProcess server;
  ASSERT_NE(server.port(), 0) << server.journal();
  EnetClient host(server.port());
  ASSERT_TRUE(host.connected());
  host.send(MeetRegister{kMeetVersion, {ipv4_endpoint(0xC0A80002, host.port())}});
  const auto registered = expect_next<MeetRegistered>(host);
  ASSERT_TRUE(valid_code(registered.code));

  EnetClient joiner(server.port());
  ASSERT_TRUE(joiner.connected());
  MeetCode typed = registered.code;
  joiner.send(MeetLookup{kMeetVersion, MeetRole::player, *parse_code(format_code(typed)), {}});
  const auto to_host = expect_next<MeetIntroduce>(host);
  // The joiner's public address is its game's own socket, as the server sees it.
  EXPECT_EQ(to_host.seen, ipv4_endpoint(0x7F000001, joiner.port()));
  EXPECT_EQ(to_host.transport, MeetTransport::udp);
  host.send(MeetPunched{to_host.peer});
  const auto to_joiner = expect_next<MeetIntroduce>(joiner);
  EXPECT_EQ(to_joiner.peer, registered.number);
  EXPECT_EQ(to_joiner.role, MeetRole::host);
  EXPECT_EQ(to_joiner.seen, ipv4_endpoint(0x7F000001, host.port()));
  EXPECT_EQ(to_joiner.local, (std::vector{ipv4_endpoint(0xC0A80002, host.port())}));

  joiner.send(MeetGoRelay{to_joiner.peer});
  EXPECT_EQ(expect_next<MeetRelaying>(joiner).peer, registered.number);
  EXPECT_EQ(expect_next<MeetRelaying>(host).peer, to_host.peer);
  joiner.send(MeetRelay{0, {registered.number}, kKeys}, false);
  EXPECT_EQ(expect_next<MeetRelayed>(host), (MeetRelayed{to_host.peer, 0, kKeys}));
  host.send(MeetRelay{kRelayReliable, {to_host.peer}, kFeed});
  EXPECT_EQ(expect_next<MeetRelayed>(joiner),
            (MeetRelayed{registered.number, kRelayReliable, kFeed}));

  // The server stops: it says so to every game still there.
  host.send(MeetKeepAlive{});
  expect_next<MeetKeepAlive>(host);
  EXPECT_EQ(server.stop(), 0);
  const std::string journal = server.journal();
  EXPECT_NE(journal.find(": relayed"), std::string::npos) << journal;
  EXPECT_NE(journal.find("closing: 2 sessions let go"), std::string::npos) << journal;
  expect_next<MeetClosing>(joiner);
}

TEST(MeetServer, AWatcherOverWebSocketGoesThroughTheServerAndTheHostsFeedFansOut) {
  MeetProcess server;
  ASSERT_NE(server.port(), 0) << server.journal();
  EnetClient host(server.port());
  host.send(MeetRegister{kMeetVersion, {}});
  const auto registered = expect_next<MeetRegistered>(host);

  WebSocketClient w1(server.port()), w2(server.port());
  ASSERT_TRUE(w1.open());
  ASSERT_TRUE(w2.open());
  std::vector<std::uint32_t> watchers;
  for (WebSocketClient* w : {&w1, &w2}) {
    w->send(MeetLookup{kMeetVersion, MeetRole::watcher, registered.code, {}});
    const auto to_host = expect_next<MeetIntroduce>(host);
    EXPECT_EQ(to_host.transport, MeetTransport::websocket);
    EXPECT_EQ(to_host.role, MeetRole::watcher);
    // Nothing to punch: the watcher hears of its host at once.
    const auto to_watcher = expect_next<MeetIntroduce>(*w);
    EXPECT_EQ(to_watcher.transport, MeetTransport::udp);
    w->send(MeetGoRelay{to_watcher.peer});
    expect_next<MeetRelaying>(*w);
    expect_next<MeetRelaying>(host);
    watchers.push_back(to_host.peer);
  }
  // One packet from the host, both watchers; a watcher's packet to the host.
  host.send(MeetRelay{kRelayReliable, watchers, kFeed});
  for (WebSocketClient* w : {&w1, &w2}) {
    EXPECT_EQ(expect_next<MeetRelayed>(*w),
              (MeetRelayed{registered.number, kRelayReliable, kFeed}));
  }
  const Bytes hello = encode(Message{Hello{kProtocolVersion, Role::watcher, "0.1.0", {}}});
  w2.send(MeetRelay{kRelayReliable, {registered.number}, hello});
  EXPECT_EQ(expect_next<MeetRelayed>(host), (MeetRelayed{watchers[1], kRelayReliable, hello}));
  // A message longer than any there is ends that connection alone.
  w1.send_bytes(Bytes(kMaxMeetPacketBytes + 1, 0x46));
  EXPECT_EQ(expect_next<MeetRefused>(w1).reason, MeetRefusal::unexpected);
  EXPECT_TRUE(w1.wait_closed(3s));
  EXPECT_EQ(expect_next<MeetGone>(host).peer, watchers[0]);
  EXPECT_EQ(server.stop(), 0);
}

TEST(MeetServer, AConnectionThroughATrustedProxyComesFromTheAddressTheProxyNames) {
  const std::string forwarded = "X-Forwarded-For: 198.51.100.1, 203.0.113.9\r\n";
  for (const bool trusted : {false, true}) {
    std::vector<std::string> args = {"--bind", "127.0.0.1", "--port", "0"};
    if (trusted) args.insert(args.end(), {"--proxy", "127.0.0.1"});
    MeetProcess server(args);
    ASSERT_NE(server.port(), 0) << server.journal();
    EnetClient host(server.port());
    host.send(MeetRegister{kMeetVersion, {}});
    const auto registered = expect_next<MeetRegistered>(host);
    WebSocketClient watcher(server.port(), forwarded);
    ASSERT_TRUE(watcher.open());
    watcher.send(MeetLookup{kMeetVersion, MeetRole::watcher, registered.code, {}});
    const MeetEndpoint seen = expect_next<MeetIntroduce>(host).seen;
    if (trusted) {
      EXPECT_EQ(seen, ipv4_endpoint(0xCB007109, 0));
    } else {
      EXPECT_EQ(seen.address, ipv4_endpoint(0x7F000001, 0).address);
    }
  }
}

// Asked for port 0, the server takes one free number for every listener and its journal
// names that one: on IPv6 alone, where no UDP socket chooses it, and beside IPv4 whichever
// address comes first. A host registers on each address at that number, and over ENet too.
TEST(MeetServer, PortZeroIsOneFreeNumberForEveryListenerNamedInTheJournal) {
  if (!ipv6_loopback()) GTEST_SKIP() << "this machine has no ::1 to listen on";
  const std::vector<std::vector<std::string>> cases = {
      {"::1"}, {"::1", "127.0.0.1"}, {"127.0.0.1", "::1"}};
  for (const auto& binds : cases) {
    std::vector<std::string> args = {"--port", "0"};
    for (const std::string& b : binds) args.insert(args.end(), {"--bind", b});
    SCOPED_TRACE(binds.front() + (binds.size() > 1 ? " and " + binds.back() : ""));
    MeetProcess server(args);
    ASSERT_NE(server.port(), 0) << server.journal();
    for (const std::string& b : binds) {
      WebSocketClient host(server.port(), "", b);
      ASSERT_TRUE(host.open()) << b << "\n" << server.journal();
      host.send(MeetRegister{kMeetVersion, {}});
      EXPECT_TRUE(valid_code(expect_next<MeetRegistered>(host).code)) << b;
      if (b == "127.0.0.1") {
        EnetClient over_udp(server.port());
        ASSERT_TRUE(over_udp.connected()) << server.journal();
        over_udp.send(MeetRegister{kMeetVersion, {}});
        EXPECT_TRUE(valid_code(expect_next<MeetRegistered>(over_udp).code));
      }
    }
  }
}

TEST(MeetServer, LimitsRefuseWhatNoGameSends) {
  MeetProcess server;
  ASSERT_NE(server.port(), 0) << server.journal();
  // Codes tried quickly from one address: refused as unknown, then as too many tries.
  std::vector<MeetRefusal> reasons;
  for (int i = 0; i < 6; ++i) {
    EnetClient guesser(server.port());
    guesser.send(MeetLookup{kMeetVersion, MeetRole::player, *parse_code("2222-2222"), {}});
    reasons.push_back(expect_next<MeetRefused>(guesser).reason);
    EXPECT_TRUE(guesser.wait_gone(3s));
  }
  EXPECT_EQ(reasons.front(), MeetRefusal::no_game);
  EXPECT_EQ(reasons.back(), MeetRefusal::too_many_tries);

  // A relayed side sending far above any game is let go, and its host told.
  MeetProcess second;
  EnetClient host(second.port());
  host.send(MeetRegister{kMeetVersion, {}});
  const auto registered = expect_next<MeetRegistered>(host);
  WebSocketClient joiner(second.port());
  joiner.send(MeetLookup{kMeetVersion, MeetRole::player, registered.code, {}});
  const auto to_host = expect_next<MeetIntroduce>(host);
  expect_next<MeetIntroduce>(joiner);
  joiner.send(MeetGoRelay{registered.number});
  expect_next<MeetRelaying>(joiner);
  expect_next<MeetRelaying>(host);
  const Bytes big(kMaxPacketBytes, 7);
  for (int i = 0; i < 20; ++i) joiner.send(MeetRelay{kRelayReliable, {registered.number}, big});
  std::optional<MeetReply> m;
  int relayed = 0;
  while ((m = joiner.next(2s)) && !std::holds_alternative<MeetRefused>(*m)) {
  }
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(std::get<MeetRefused>(*m).reason, MeetRefusal::too_fast);
  while ((m = host.next(2s)) && std::holds_alternative<MeetRelayed>(*m)) ++relayed;
  EXPECT_EQ(relayed, 16);  // 64 KiB of them, the refusal's level
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(std::get<MeetGone>(*m).peer, to_host.peer);

  // A connection that says nothing is let go within seconds.
  EnetClient mute(second.port());
  ASSERT_TRUE(mute.connected());
  const auto start = Clock::now();
  EXPECT_EQ(expect_next<MeetRefused>(mute, 8s).reason, MeetRefusal::silent);
  EXPECT_LT(Clock::now() - start, 7s);
}

}  // namespace
}  // namespace quorvex::meet
