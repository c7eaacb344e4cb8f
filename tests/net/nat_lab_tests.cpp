// The lab of network namespaces that stands for the internet (tests/net/nat_lab.h): its
// routers map and filter as their kinds say, a machine behind one cannot be reached from
// outside, the IPv6-only machine has no IPv4 route, and whole games are played across it,
// through its lossy relay too. Skipped, saying why, where namespaces are not allowed.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "net/address.h"
#include "net/meet_messages.h"
#include "tests/net/nat_lab.h"
#include "tests/net/net_game.h"
#include "tests/net/net_support.h"

namespace quorvex::net::test {
namespace {

#define SKIP_WITHOUT_LAB()                                                     \
  do {                                                                         \
    if (!NatLab::unavailable().empty()) GTEST_SKIP() << NatLab::unavailable(); \
  } while (false)

// A UDP socket of the namespace, bound to address:port.
int socket_in(const LabHost& where, const char* address, std::uint16_t port) {
  return in_netns(where.netns, [&] { return bound_socket(ipv4_endpoint(address, port)); });
}

// The sender of the next datagram on s within `limit` ms, or nullopt; `error` set to the
// socket's pending error (an ICMP answer on a connected socket) when that came instead.
std::optional<sockaddr_in> receive(int s, int limit, int* error = nullptr) {
  pollfd p{s, POLLIN, 0};
  if (::poll(&p, 1, limit) != 1) return std::nullopt;
  char b[1500];
  sockaddr_in from{};
  socklen_t n = sizeof from;
  if (::recvfrom(s, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &n) < 0) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  return from;
}

std::string address_of(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

void send_text(int s, const sockaddr_in& to) {
  ::sendto(s, "hello", 5, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

class Lab : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_LAB();
    lab = std::make_unique<NatLab>();
  }
  std::unique_ptr<NatLab> lab;
};

// From one socket behind the router to two public machines: the keeping router shows both
// the same port of its own address, the random one two. What the first machine sends back
// to that port arrives; what a third machine sends there arrives nowhere and is answered by
// nothing, while the same knock at a closed port of a public machine is answered.
TEST_F(Lab, ARouterMapsASocketAsItsKindSaysAndLetsInOnlyWhatWasAsked) {
  for (const Mapping kind : {Mapping::keeping, Mapping::random}) {
    SCOPED_TRACE(name_of(kind));
    const LabHost inside = lab->behind(kind);
    const LabHost outsider = lab->on_public();
    const int behind = socket_in(inside, "0.0.0.0", 5000);
    const int server = socket_in(lab->server(), NatLab::kServer, 9000);
    const int relay = socket_in(lab->relay_place(), NatLab::kRelay, 9000);
    send_text(behind, ipv4_endpoint(NatLab::kServer, 9000));
    send_text(behind, ipv4_endpoint(NatLab::kRelay, 9000));
    const auto at_server = receive(server, 2000);
    const auto at_relay = receive(relay, 2000);
    ASSERT_TRUE(at_server && at_relay);
    EXPECT_EQ(address_of(*at_server), inside.seen_as);
    EXPECT_EQ(address_of(*at_relay), inside.seen_as);
    if (kind == Mapping::keeping) {
      EXPECT_EQ(at_server->sin_port, at_relay->sin_port);
    } else {
      EXPECT_NE(at_server->sin_port, at_relay->sin_port);
    }

    send_text(server, *at_server);
    const auto answer = receive(behind, 2000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(address_of(*answer), NatLab::kServer);

    // The outsider knocks at the mapped port and at the router's own port 9000 from
    // connected sockets, which would hear an ICMP refusal as an error.
    const int knock = socket_in(outsider, "0.0.0.0", 0);
    const int knock_router = socket_in(outsider, "0.0.0.0", 0);
    const int knock_server = socket_in(outsider, "0.0.0.0", 0);
    sockaddr_in router_port = *at_server,
                router_closed = ipv4_endpoint(inside.seen_as.c_str(), 9000),
                server_closed = ipv4_endpoint(NatLab::kServer, 9001);
    ::connect(knock, reinterpret_cast<sockaddr*>(&router_port), sizeof router_port);
    ::connect(knock_router, reinterpret_cast<sockaddr*>(&router_closed), sizeof router_closed);
    ::connect(knock_server, reinterpret_cast<sockaddr*>(&server_closed), sizeof server_closed);
    for (const int s : {knock, knock_router, knock_server}) ::send(s, "knock", 5, 0);
    EXPECT_FALSE(receive(behind, 500));
    int error = 0;
    EXPECT_FALSE(receive(knock, 300, &error));
    EXPECT_FALSE(receive(knock_router, 300, &error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(receive(knock_server, 1000, &error));
    EXPECT_EQ(error, ECONNREFUSED);
    for (const int s : {behind, server, relay, knock, knock_router, knock_server}) ::close(s);
  }
}

// Two machines behind one router are one to the public side, and what one sends to the port
// its router shows there for the other arrives nowhere: the router does not turn a packet
// for its own address back inside. What one sends to the other's own address arrives from
// its own, untranslated.
TEST_F(Lab, TwoMachinesBehindOneRouterReachEachOtherOnlyAtTheirOwnAddresses) {
  for (const Mapping kind : {Mapping::keeping, Mapping::random}) {
    SCOPED_TRACE(name_of(kind));
    const LabHost first = lab->behind(kind);
    const LabHost second = lab->beside(first);
    EXPECT_EQ(second.seen_as, first.seen_as);
    EXPECT_NE(second.ipv4, first.ipv4);
    const int a = socket_in(first, "0.0.0.0", 5000);
    const int b = socket_in(second, "0.0.0.0", 5000);
    const int server = socket_in(lab->server(), NatLab::kServer, 9000);
    send_text(a, ipv4_endpoint(NatLab::kServer, 9000));
    const auto a_seen = receive(server, 2000);
    send_text(b, ipv4_endpoint(NatLab::kServer, 9000));
    const auto b_seen = receive(server, 2000);
    ASSERT_TRUE(a_seen && b_seen);
    EXPECT_EQ(address_of(*a_seen), first.seen_as);
    EXPECT_EQ(address_of(*b_seen), first.seen_as);

    send_text(b, *a_seen);
    EXPECT_FALSE(receive(a, 500));
    send_text(b, ipv4_endpoint(first.ipv4.c_str(), 5000));
    const auto from = receive(a, 2000);
    ASSERT_TRUE(from);
    EXPECT_EQ(address_of(*from), second.ipv4);
    for (const int s : {a, b, server}) ::close(s);
  }
}

// The IPv6-only machine reaches the server over IPv6 and nothing over IPv4.
TEST_F(Lab, TheIpv6OnlyMachineHasNoIpv4Route) {
  const LabHost alone = lab->on_ipv6_only();
  const int four = socket_in(alone, "0.0.0.0", 0);
  const auto to = ipv4_endpoint(NatLab::kServer, 9000);
  EXPECT_LT(::sendto(four, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  EXPECT_EQ(errno, ENETUNREACH);
  ::close(four);

  const auto six_socket = [](const char* address, std::uint16_t port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, address, &a.sin6_addr);
    a.sin6_port = htons(port);
    const int s = ::socket(AF_INET6, SOCK_DGRAM, 0);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return std::make_pair(s, a);
  };
  const auto [server, server_at] =
      in_netns(lab->server().netns, [&] { return six_socket(NatLab::kServer6, 9000); });
  const auto [player, player_at] =
      in_netns(alone.netns, [&] { return six_socket(alone.ipv6.c_str(), 0); });
  ASSERT_EQ(
      ::sendto(player, "x", 1, 0, reinterpret_cast<const sockaddr*>(&server_at), sizeof server_at),
      1);
  pollfd p{server, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  sockaddr_in6 from{};
  socklen_t n = sizeof from;
  char b[16];
  ASSERT_EQ(::recvfrom(server, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &n), 1);
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET6, &from.sin6_addr, text, sizeof text);
  EXPECT_EQ(text, alone.ipv6);
  ::close(server);
  ::close(player);
}

// A lab leaves no namespace behind, and removes those of a process that ended without
// removing its own.
TEST(LabItself, LeavesNoNamespaceAndRemovesThoseOfAProcessThatIsGone) {
  SKIP_WITHOUT_LAB();
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = "qvlab-" + std::to_string(gone) + "-0-pub";
  ASSERT_EQ(testing::run_binary("ip", "netns add " + stale).status, 0);
  std::vector<std::string> names;
  {
    NatLab lab;
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + stale));
    lab.behind(Mapping::random);
    lab.on_ipv6_only();
    names = lab.standing();
  }
  EXPECT_EQ(names.size(), 7u);
  for (const auto& name : names) EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name));
  testing::run_binary("ip", "netns delete " + stale);
}

// Whole games across the lab: the host on the public side, the joiner behind a router.
class LabGame : public NetGame {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_LAB();
    NetGame::SetUp();
    lab = std::make_unique<NatLab>();
  }
  // The players go before the namespaces they run in.
  void TearDown() override {
    host.reset();
    joiner.reset();
    relay.reset();
    lab.reset();
  }
  // The host on `where`, choosing the delay itself unless given one.
  void host_at(const LabHost& where, int ticks, const char* delay = nullptr) {
    auto args = host_args(net::kDefaultPort, ticks);
    if (delay != nullptr) args.insert(args.end(), {"--delay", delay});
    host = std::make_unique<Tool>(dir.path(), args, where.netns);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  void join_from(const LabHost& where, const std::string& address, int ticks) {
    joiner = std::make_unique<Tool>(dir.path(), join_args(address, ticks), where.netns);
  }
  std::unique_ptr<NatLab> lab;
};

struct Crossing {
  const char* name;
  Mapping router;
  bool lossy;  // through the relay at 100 ms ± 30 ms, dropping and doubling some
};

class LabCrossing : public LabGame, public ::testing::WithParamInterface<Crossing> {};

TEST_P(LabCrossing, APlayerBehindARouterJoinsAHostOnThePublicSide) {
  const Crossing& c = GetParam();
  const int ticks = c.lossy ? 600 : 1500;
  host_at(lab->server(), ticks, c.lossy ? "8" : nullptr);
  std::string address = std::string(NatLab::kServer) + ":" + std::to_string(net::kDefaultPort);
  if (c.lossy) {
    relay = lab->relay(net::kDefaultPort, lab->server(), kDefaultPort, {100, 30, 0.10, 0.05});
    address = std::string(NatLab::kRelay) + ":" + std::to_string(net::kDefaultPort);
  }
  join_from(lab->behind(c.router), address, ticks);
  expect_one_screen(ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Routers, LabCrossing,
    ::testing::Values(Crossing{"Keeping", Mapping::keeping, false},
                      Crossing{"Random", Mapping::random, false},
                      Crossing{"KeepingThroughTheLossyRelay", Mapping::keeping, true},
                      Crossing{"RandomThroughTheLossyRelay", Mapping::random, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A host behind either router is reached neither at its router's address nor at its own
// from a machine outside that routes to it through the router.
TEST_F(LabGame, AHostBehindARouterCannotBeJoinedFromOutside) {
  const LabHost outsider = lab->on_public();
  std::vector<std::unique_ptr<Tool>> hosts, joiners;
  for (const Mapping kind : {Mapping::keeping, Mapping::random}) {
    const LabHost inside = lab->behind(kind);
    lab->ip({"-n", outsider.netns, "route", "add",
             inside.ipv4.substr(0, inside.ipv4.rfind('.')) + ".0/24", "via", inside.seen_as});
    hosts.push_back(
        std::make_unique<Tool>(dir.path(), host_args(net::kDefaultPort, 1500), inside.netns));
    for (const auto& at : {inside.seen_as, inside.ipv4}) {
      joiners.push_back(std::make_unique<Tool>(
          dir.path(), join_args(at + ":" + std::to_string(net::kDefaultPort), 1500),
          outsider.netns));
    }
  }
  for (auto& j : joiners) {
    EXPECT_EQ(j->wait(kLimit), 1) << j->err();
    EXPECT_NE(j->err().find("no answer from"), std::string::npos) << j->err();
  }
}

// ---- Games met by a code through the meeting server, which stands on the public side.

// What a tool's stderr says once it says `what`, waiting up to `limit`; empty if it never did.
std::string once_said(const Tool& tool, const std::string& what, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    const std::string err = tool.err();
    if (err.find(what) != std::string::npos) return err;
    if (Clock::now() > until) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class MeetGame : public LabGame {
 protected:
  void SetUp() override {
    LabGame::SetUp();
    if (IsSkipped()) return;
    server =
        std::make_unique<Tool>(dir.path(), Tool::Program{{QUORVEX_MEET_PATH}}, lab->server().netns);
    ASSERT_FALSE(once_said(*server, "listening", std::chrono::seconds(5)).empty()) << server->err();
  }
  void TearDown() override {
    server.reset();
    LabGame::TearDown();
  }
  // The host at `where` registers with the server at `meet` and says its code.
  std::string host_by_code(const LabHost& where, const std::string& meet, int ticks) {
    auto args = host_args(0, ticks);
    args.insert(args.end(), {"--meet", meet, "--verbose"});
    host = std::make_unique<Tool>(dir.path(), args, where.netns);
    const std::string said = once_said(*host, "code ", std::chrono::seconds(5));
    const auto at = said.find("code ");
    return at == std::string::npos ? std::string() : said.substr(at + 5, 9);
  }
  void join_by_code(const LabHost& where, const std::string& meet, const std::string& code,
                    int ticks) {
    auto args = join_args(code, ticks);
    args.insert(args.end(), {"--meet", meet, "--verbose"});
    joiner = std::make_unique<Tool>(dir.path(), args, where.netns);
  }
  // Both said which way the game went, and the server, asked to end, holds nothing.
  void expect_way(bool direct) {
    for (const Tool* t : {host.get(), joiner.get()}) {
      const std::string err = t->err();
      if (direct) {
        EXPECT_NE(err.find("direct to "), std::string::npos) << err;
        EXPECT_NE(err.find("online, delay"), std::string::npos) << err;
      } else {
        EXPECT_NE(err.find("through the meeting server\n"), std::string::npos) << err;
        EXPECT_NE(err.find("online (relayed), delay"), std::string::npos) << err;
      }
    }
    const std::string journal = once_said(*server, "(0 games)", std::chrono::seconds(10));
    EXPECT_FALSE(journal.empty()) << server->err();
    server->stop();
    EXPECT_EQ(server->wait(kLimit), 0) << server->err();
    EXPECT_NE(server->err().find("closing: 0 sessions"), std::string::npos) << server->err();
    // Nobody sent more than the server carries.
    EXPECT_EQ(server->err().find("refused"), std::string::npos) << server->err();
  }
  std::unique_ptr<Tool> server;
};

struct Meeting {
  const char* name;
  Mapping host_router, join_router;
  bool lossy;  // the joiner reaches the server through the relay at 100 ms ± 30 ms
  bool direct;
  bool ipv6_only;  // the joiner stands on IPv6 alone and comes by WebSocket
  bool one_home;   // the joiner stands behind the host's router, beside it
};

class MeetMatrix : public MeetGame, public ::testing::WithParamInterface<Meeting> {};

TEST_P(MeetMatrix, BothEndOnOneScreenAndTheServerHoldsNothing) {
  const Meeting& m = GetParam();
  const int ticks = m.lossy ? 600 : 1500;
  const std::string meet = std::string(NatLab::kServer) + ":" + std::to_string(kDefaultMeetPort);
  const LabHost host_place = lab->behind(m.host_router);
  const std::string code = host_by_code(host_place, meet, ticks);
  ASSERT_EQ(code.size(), 9u) << host->err();
  std::string join_meet = meet;
  if (m.lossy) {
    relay = lab->relay(kDefaultMeetPort, lab->server(), kDefaultMeetPort, {100, 30, 0.10, 0.05});
    join_meet = std::string(NatLab::kRelay) + ":" + std::to_string(kDefaultMeetPort);
  }
  if (m.ipv6_only) {
    join_meet = "[" + std::string(NatLab::kServer6) + "]:" + std::to_string(kDefaultMeetPort);
  }
  const LabHost join_place = m.ipv6_only  ? lab->on_ipv6_only()
                             : m.one_home ? lab->beside(host_place)
                                          : lab->behind(m.join_router);
  join_by_code(join_place, join_meet, code, ticks);
  expect_one_screen(ticks);
  expect_way(m.direct);
  if (m.one_home) {
    // Each at the other's own address: the router's public one leads nowhere from inside.
    EXPECT_NE(joiner->err().find("direct to " + host_place.ipv4 + ":"), std::string::npos)
        << joiner->err();
    EXPECT_NE(host->err().find("direct to " + join_place.ipv4 + ":"), std::string::npos)
        << host->err();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Routers, MeetMatrix,
    ::testing::Values(Meeting{"KeepingAndKeepingDirect", Mapping::keeping, Mapping::keeping, false,
                              true, false, false},
                      Meeting{"KeepingAndRandomRelayed", Mapping::keeping, Mapping::random, false,
                              false, false, false},
                      Meeting{"RandomAndKeepingRelayed", Mapping::random, Mapping::keeping, false,
                              false, false, false},
                      Meeting{"RandomAndRandomRelayed", Mapping::random, Mapping::random, false,
                              false, false, false},
                      Meeting{"KeepingAndRandomThroughTheLossyRelay", Mapping::keeping,
                              Mapping::random, true, false, false, false},
                      Meeting{"RandomAndRandomThroughTheLossyRelay", Mapping::random,
                              Mapping::random, true, false, false, false},
                      Meeting{"KeepingAndIpv6OnlyOverWebSocket", Mapping::keeping, Mapping::keeping,
                              false, false, true, false},
                      Meeting{"KeepingBehindOneRouterDirect", Mapping::keeping, Mapping::keeping,
                              false, true, false, true},
                      Meeting{"RandomBehindOneRouterDirect", Mapping::random, Mapping::random,
                              false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A watcher behind a router of its own comes in by the code in the middle of a relayed
// match, through the server as the players are, and ends on their screen with the host's log.
TEST_F(MeetGame, ARelayedWatcherWhoComesMidMatchEndsOnThePlayersScreen) {
  constexpr int kTicks = 20'000;
  const std::string meet = NatLab::kServer;
  const std::string code = host_by_code(lab->behind(Mapping::random), meet, kTicks);
  ASSERT_EQ(code.size(), 9u) << host->err();
  join_by_code(lab->behind(Mapping::random), meet, code, kTicks);
  ASSERT_FALSE(once_said(*joiner, "online (relayed)", kLimit).empty()) << joiner->err();
  std::filesystem::create_directory(dir.path() / "watch-log");
  Tool watcher(
      dir.path(),
      {"--dir", QUORVEX_DATA_DIR, "--watch", code, "--meet", meet, "--verbose", "--max-ticks",
       std::to_string(kTicks), "--final-shot", "watch.png", "--record", "watch-log"},
      lab->behind(Mapping::random).netns);
  EXPECT_EQ(watcher.wait(kLimit), 3) << watcher.err();
  EXPECT_NE(watcher.err().find("through the meeting server\n"), std::string::npos) << watcher.err();
  expect_one_screen(kTicks);
  EXPECT_EQ(testing::read_file(dir.path() / "watch.png"),
            testing::read_file(dir.path() / "host.png"));
  const auto logs = std::filesystem::directory_iterator(dir.path() / "watch-log");
  ASSERT_NE(logs, std::filesystem::directory_iterator());
  EXPECT_EQ(testing::read_file(logs->path()), testing::read_file(host_log()));
  const std::string said = host->err();
  const auto at = said.find("a watcher joined at tick ");
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_GT(std::stoll(said.substr(at + 25)), 300) << said;
  expect_way(false);
}

// A host that the joiner can reach at two addresses, its public one and one at home (both its
// own, as behind a router that turns packets for its public address back inside): the
// joiner tries both at once, keeps the first that stands and lets the other go, and the two
// play on that one connection alone.
TEST_F(MeetGame, AJoinerThatCanReachTheHostAtTwoAddressesPlaysOnOneConnection) {
  const LabHost machine = lab->on_public();
  lab->ip({"-n", machine.netns, "addr", "add", "10.9.0.1/24", "dev", "wan"});
  const std::string code = host_by_code(machine, NatLab::kServer, 1500);
  ASSERT_EQ(code.size(), 9u) << host->err();
  join_by_code(machine, NatLab::kServer, code, 1500);
  expect_one_screen(1500);
  expect_way(true);
}

// What a person reads when the server is not there, the code is wrong, and the codes are
// walked: each said as it stands, each ending with status 1.
TEST_F(MeetGame, ASilentServerAWrongCodeAndTooManyTriesAreSaidSo) {
  const LabHost outsider = lab->on_public();
  const auto try_code = [&](const std::string& meet, const std::string& code) {
    auto args = join_args(code, 100);
    args.insert(args.end(), {"--meet", meet});
    Tool t(dir.path(), args, outsider.netns);
    const int status = t.wait(kLimit);
    return std::make_pair(status, t.err());
  };
  const auto [silent_status, silent] =
      try_code(std::string(NatLab::kRelay) + ":24602", "2345-6789");
  EXPECT_EQ(silent_status, 1);
  EXPECT_NE(
      silent.find("the meeting server " + std::string(NatLab::kRelay) + ":24602 does not answer"),
      std::string::npos)
      << silent;
  const std::string meet = NatLab::kServer;
  std::string last;
  for (int i = 0; i < 8 && last.find("too many tries") == std::string::npos; ++i) {
    const auto [status, err] = try_code(meet, "2345-678" + std::to_string(2 + i));
    EXPECT_EQ(status, 1) << err;
    if (i == 0) {
      EXPECT_NE(err.find("no game with the code 2345-6782"), std::string::npos) << err;
    }
    last = err;
  }
  EXPECT_NE(last.find("too many tries: wait a minute"), std::string::npos) << last;
}

// The server stops in the middle of a game through it: both players end saying so. One that
// stops in the middle of a direct game changes nothing of the game.
TEST_F(MeetGame, ARelayedGameEndsWhenTheServerGoesAndADirectOneGoesOn) {
  const std::string meet = NatLab::kServer;
  const std::string code = host_by_code(lab->behind(Mapping::random), meet, 10'000'000);
  ASSERT_EQ(code.size(), 9u) << host->err();
  join_by_code(lab->behind(Mapping::keeping), meet, code, 10'000'000);
  ASSERT_FALSE(once_said(*joiner, "online (relayed)", kLimit).empty()) << joiner->err();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  server->stop();
  for (Tool* t : {host.get(), joiner.get()}) {
    EXPECT_GE(t->wait(std::chrono::seconds(10)), 0) << t->err();
    EXPECT_NE(t->err().find("quorvex-tool run: the meeting server went away\n"), std::string::npos)
        << t->err();
  }
}

TEST_F(MeetGame, ADirectGameGoesOnWhenTheServerGoes) {
  const std::string meet = NatLab::kServer;
  const std::string code = host_by_code(lab->behind(Mapping::keeping), meet, 3000);
  ASSERT_EQ(code.size(), 9u) << host->err();
  join_by_code(lab->behind(Mapping::keeping), meet, code, 3000);
  ASSERT_FALSE(once_said(*joiner, "direct to", kLimit).empty()) << joiner->err();
  server->kill();
  expect_one_screen(3000);
}

}  // namespace
}  // namespace quorvex::net::test
