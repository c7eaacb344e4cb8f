// The game's own link to quorvex-meet by WebSocket, on ::1 where the server has no UDP: a host
// and a joiner that both come over TCP are met by a code and play through the server, their
// messages arriving whole both ways, and the host hears when the joiner goes.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/sockets/meet_link.h"
#include "tests/meet/meet_support.h"

namespace quorvex::meet {
namespace {

using namespace net;
using namespace test;

// A TCP port free on ::1 now: with no UDP socket the server has no port of ENet's to name.
std::uint16_t free_port() { return free_loopback_port(AF_INET6, SOCK_STREAM); }

// Polls both links until `want` has happened on `to`, or 5 s have passed.
std::optional<LinkEvent> next_on(MeetLink& to, MeetLink& other, LinkEvent::Kind want) {
  const auto until = Clock::now() + 5s;
  while (Clock::now() < until) {
    if (auto e = to.poll(5); e && e->kind == want) return e;
    (void)other.poll(0);
  }
  return std::nullopt;
}

// A host and a joiner on ::1, where the server takes WebSocket only (it has no UDP on IPv6),
// met by the host's code and connected through the server.
class MeetWebSocketGame : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::uint16_t port = free_port();
    ASSERT_NE(port, 0);
    server = std::make_unique<MeetProcess>(
        std::vector<std::string>{"--bind", "::1", "--port", std::to_string(port)});
    ASSERT_NE(server->port(), 0) << server->journal();
    const Address where{"::1", server->port()};
    std::string error;
    host = MeetLink::host(where, 0, error, nullptr);
    ASSERT_TRUE(host) << error;
    ASSERT_TRUE(valid_code(host->code()));
    joiner = MeetLink::join(where, host->code(), MeetRole::player, error, nullptr);
    ASSERT_TRUE(joiner) << error;
    const auto at_joiner = next_on(*joiner, *host, LinkEvent::Kind::connected);
    ASSERT_TRUE(at_joiner);
    host_peer = at_joiner->peer;
    const auto at_host = next_on(*host, *joiner, LinkEvent::Kind::connected);
    ASSERT_TRUE(at_host);
    joiner_peer = at_host->peer;
  }

  std::unique_ptr<MeetProcess> server;
  std::unique_ptr<MeetLink> host, joiner;
  PeerId host_peer = PeerId::none;    // the host, as the joiner knows it
  PeerId joiner_peer = PeerId::none;  // the joiner, as the host knows it
};

TEST_F(MeetWebSocketGame, AHostAndAJoinerWithoutUdpPlayThroughTheServer) {
  EXPECT_TRUE(joiner->relayed(host_peer));
  EXPECT_EQ(joiner->way_to(host_peer), "through the meeting server");
  EXPECT_EQ(host->way_to(joiner_peer), "through the meeting server");

  const Message keys{Keys{17, 18, {{}, {"A", std::string("\0K", 2)}, {"\r"}}}};
  joiner->send(host_peer, keys, true);
  const auto got = next_on(*host, *joiner, LinkEvent::Kind::message);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->peer, joiner_peer);
  EXPECT_EQ(encode(got->message), encode(keys));
  const Message ping{Ping{5, false, 1234}};
  host->send(joiner_peer, ping, false);
  const auto back = next_on(*joiner, *host, LinkEvent::Kind::message);
  ASSERT_TRUE(back);
  EXPECT_EQ(encode(back->message), encode(ping));
  EXPECT_GT(joiner->bytes_sent(), 0u);
  EXPECT_GT(joiner->bytes_received(), 0u);

  // The joiner goes: the server tells the host, which lets its peer go.
  joiner.reset();
  const auto gone = next_on(*host, *host, LinkEvent::Kind::disconnected);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->peer, joiner_peer);
  EXPECT_FALSE(host->server_gone());
  EXPECT_EQ(server->stop(), 0);
  const std::string journal = server->journal();
  EXPECT_NE(journal.find(": relayed"), std::string::npos) << journal;
}

// A host over UDP with two watchers that come by WebSocket, both through the server: one
// feed to both leaves the host once, the server fanning it out, and arrives at each; a
// watcher the host lets go as too slow hears why, as over a direct link.
TEST(MeetWebSocketLink, TheHostsFeedToRelayedWatchersLeavesItOnceAndALetGoWatcherHearsWhy) {
  const std::uint16_t port = free_port();
  ASSERT_NE(port, 0);
  MeetProcess server({"--bind", "127.0.0.1", "--bind", "::1", "--port", std::to_string(port)});
  ASSERT_NE(server.port(), 0) << server.journal();
  std::string error;
  auto host = MeetLink::host({"127.0.0.1", port}, 0, error, nullptr);
  ASSERT_TRUE(host) << error;
  std::vector<std::unique_ptr<MeetLink>> watchers;
  std::vector<PeerId> at_host, at_watcher;
  for (int i = 0; i < 2; ++i) {
    watchers.push_back(
        MeetLink::join({"::1", port}, host->code(), MeetRole::watcher, error, nullptr));
    ASSERT_TRUE(watchers.back()) << error;
    const auto mine = next_on(*watchers.back(), *host, LinkEvent::Kind::connected);
    ASSERT_TRUE(mine);
    at_watcher.push_back(mine->peer);
    const auto theirs = next_on(*host, *watchers.back(), LinkEvent::Kind::connected);
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(host->relayed(theirs->peer));
    at_host.push_back(theirs->peer);
  }
  Feed feed;
  feed.through = 400;
  // Big enough to stand out from the keep-alives, small enough that all three fit the
  // budget of bytes through the server at once.
  for (std::int64_t t = 0; t < 80; ++t) feed.events.push_back({t, false, "a"});
  const std::size_t size = encode(feed).size();
  // Each of the host's sends, then what went on the wire for it.
  const auto sent_for = [&](const auto& send) {
    (void)host->poll(0);
    host->flush();
    const std::uint64_t before = host->bytes_sent();
    send();
    host->flush();
    return host->bytes_sent() - before;
  };
  const std::uint64_t once = sent_for([&] { host->send_many(at_host, feed, true); });
  const std::uint64_t each = sent_for([&] {
    for (const PeerId p : at_host) host->send(p, feed, true);
  });
  EXPECT_LT(once, size + size / 2);
  EXPECT_GT(each, 2 * size);
  for (int i = 0; i < 2; ++i) {
    for (int copy = 0; copy < 2; ++copy) {
      const auto got = next_on(*watchers[i], *host, LinkEvent::Kind::message);
      ASSERT_TRUE(got) << "watcher " << i << ", copy " << copy;
      EXPECT_EQ(got->peer, at_watcher[i]);
      EXPECT_EQ(got->message, Message{feed});
    }
  }

  host->drop(at_host[0], DropReason::too_slow);
  const auto gone = next_on(*watchers[0], *host, LinkEvent::Kind::disconnected);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->peer, at_watcher[0]);
  EXPECT_EQ(gone->reason, static_cast<std::uint32_t>(DropReason::too_slow));
  EXPECT_TRUE(watchers[1]->relayed(at_watcher[1]));
}

// The host goes: the server tells the joiner and lets it go, which is the end of the game
// and no loss of the server, so the joiner says nothing of the server going away.
TEST_F(MeetWebSocketGame, AJoinerWhoseHostLeftHearsThatAndNotTheServerGoing) {
  std::vector<std::string> said;
  joiner->set_say([&said](const std::string& line) { said.push_back(line); });
  host.reset();
  const auto gone = next_on(*joiner, *joiner, LinkEvent::Kind::disconnected);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->peer, host_peer);
  // Long enough for the server's closing to come after its word of the host.
  const auto until = Clock::now() + 500ms;
  while (Clock::now() < until) (void)joiner->poll(5);
  EXPECT_FALSE(joiner->server_gone());
  EXPECT_TRUE(said.empty()) << said.front();
}

// Neither way is tried to a name with no address at all: the person reads why.
TEST(MeetWebSocketLink, ANameThatDoesNotResolveIsSaidSo) {
  std::string error;
  const MeetCode code{};
  EXPECT_FALSE(MeetLink::join({"nowhere.invalid", 24602}, code, MeetRole::player, error, nullptr));
  EXPECT_EQ(error, "the name nowhere.invalid does not resolve");
}

}  // namespace
}  // namespace quorvex::meet
