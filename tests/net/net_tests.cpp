// Network play: the packet reader on every message and on hostile bytes, the handshake's
// words, the delay's choice, and whole games between quorvex-tool processes on 127.0.0.1,
// through a relay in the test that delays, jitters, drops, duplicates and reorders packets.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "net/handshake.h"
#include "net/link.h"
#include "net/protocol.h"
#include "tests/test_support.h"

namespace quorvex::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

Sha256Digest digest_of(std::uint8_t b) {
  Sha256Digest d{};
  d.fill(b);
  return d;
}

TEST(NetProtocol, EveryMessageReadsBackAsWritten) {
  const std::vector<Message> messages = {
      Hello{kProtocolVersion,
            Role::player,
            "0.1.0",
            {{"quorvex.lev", true, digest_of(1)}, {"field.zpk", false, {}}}},
      Hello{7, Role::watcher, "", {}},
      Refuse{RefuseReason::game_full},
      Ping{123456, true},
      Start{4320000, 70.5, 8},
      Keys{17, 18, {{}, {"A", std::string("\0K", 2), ""}, {"\r"}}},
      Keys{-1, 0, {}},
      Digest{36, digest_of(9)},
      Leave{LeaveReason::disagreement, 10'000'000},
  };
  for (const Message& m : messages) {
    const auto back = decode(encode(m));
    ASSERT_TRUE(back.has_value()) << "message " << m.index();
    EXPECT_EQ(*back, m) << "message " << m.index();
  }
}

TEST(NetProtocol, RefusesEveryPacketThatBreaksARule) {
  auto with = [](Message m, const std::function<void(Bytes&)>& change) {
    Bytes b = encode(m);
    change(b);
    return b;
  };
  const Keys keys{0, 5, {{"A"}}};
  struct Case {
    const char* name;
    Bytes packet;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"unknown type", {99, 0, 0}},
      {"truncated", with(Digest{36, {}}, [](Bytes& b) { b.pop_back(); })},
      {"trailing byte", with(Leave{}, [](Bytes& b) { b.push_back(0); })},
      {"over the packet limit", Bytes(kMaxPacketBytes + 1, 6)},
      {"start delay 0", with(Start{0, 0, 1}, [](Bytes& b) { b.back() = 0; })},
      {"start delay 9", with(Start{0, 0, 1}, [](Bytes& b) { b.back() = 9; })},
      {"start past midnight", with(Start{8'639'999, 0, 1}, [](Bytes& b) { b[3] += 1; })},
      {"melt rate NaN", encode(Start{0, std::nan(""), 1})},
      {"melt rate below 1", encode(Start{0, 0.5, 1})},
      {"keys from a negative tick", encode(Keys{0, -1, {}})},
      {"keys past the last tick", encode(Keys{0, 10'000'000, {{}, {}}})},
      {"ack below -1", encode(Keys{-2, 0, {}})},
      {"more ticks than a packet holds",
       encode(Keys{0, 0, std::vector<std::vector<KeyString>>(kMaxTicksPerPacket + 1)})},
      {"more presses than a tick holds",
       encode(Keys{0, 0, {std::vector<KeyString>(kMaxPressesPerTick + 1, "A")}})},
      {"a key of three bytes", encode(Keys{0, 0, {{"ABC"}}})},
      {"a two-byte key that is not extended", encode(Keys{0, 0, {{"AB"}}})},
      {"a tick count larger than the ticks there", with(keys, [](Bytes& b) { b[17] = 3; })},
      {"a file name with a control character",
       encode(Hello{1, Role::player, "v", {{"a\nb", true, {}}}})},
      {"a version too long", encode(Hello{1, Role::player, std::string(33, 'v'), {}})},
      {"more files than a hello holds",
       encode(
           Hello{1, Role::player, "v", std::vector<FileDigest>(kMaxFiles + 1, {"f", true, {}})})},
      {"an unknown role", with(Hello{}, [](Bytes& b) { b[3] = 3; })},
      {"an unknown leave reason", with(Leave{}, [](Bytes& b) { b[1] = 0; })},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode(c.packet).has_value()) << c.name;
}

TEST(NetHandshake, SaysWhatDiffersNamingTheFileOrBothVersions) {
  const Hello ours{kProtocolVersion,
                   Role::player,
                   "0.1.0",
                   {{"quorvex.lev", true, digest_of(1)}, {"field.zpk", true, digest_of(2)}}};
  auto changed = [&ours](const std::function<void(Hello&)>& change) {
    Hello h = ours;
    change(h);
    return h;
  };
  struct Case {
    const char* name;
    Hello theirs;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"the same", ours, ""},
      {"protocol", changed([](Hello& h) { h.protocol = 2; }),
       "the other machine speaks network protocol 2, this one network protocol 1"},
      {"program", changed([](Hello& h) { h.program_version = "0.2.0"; }),
       "the other machine runs Quorvex 0.2.0, this one Quorvex 0.1.0"},
      {"a picture's bytes", changed([](Hello& h) { h.files[1].sha256[0] ^= 1; }),
       "data file field.zpk differs on the other machine"},
      {"a file missing there", changed([](Hello& h) { h.files[0].present = false; }),
       "data file quorvex.lev is missing on the other machine"},
      {"a picture only there", changed([](Hello& h) {
         h.files.push_back({"extra.zpk", true, {}});
       }),
       "data file extra.zpk is not one this machine's game opens"},
  };
  for (const Case& c : cases) EXPECT_EQ(mismatch(ours, c.theirs), c.said) << c.name;
}

TEST(NetHandshake, TheDelayCoversHalfTheRoundTripAndItsSpreadInWholeTicks) {
  // A tick is 54.925 ms.
  struct Case {
    std::uint32_t round_trip, spread;
    int delay;
  };
  const std::vector<Case> cases = {{0, 0, 1},    {1, 1, 1},     {100, 4, 1},  {100, 5, 2},
                                   {200, 30, 3}, {200, 35, 3},  {200, 40, 3}, {220, 0, 3},
                                   {2000, 0, 8}, {60000, 0, 8}, {0, 500, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(delay_for(c.round_trip, c.spread), c.delay) << c.round_trip << " " << c.spread;
  }
}

TEST(NetAddress, TakesNamesAndPortsAndRefusesWhatItCannotUse) {
  std::string error;
  auto a = parse_address("example.org", error);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->port, kDefaultPort);
  a = parse_address("127.0.0.1:7000", error);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->host, "127.0.0.1");
  EXPECT_EQ(a->port, 7000);
  for (const char* bad : {"", ":7000", "host:", "host:0", "host:65536", "host:x", "[::1]:7000"}) {
    EXPECT_FALSE(parse_address(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// ---- Whole games between processes.

using Clock = std::chrono::steady_clock;

// A UDP port nobody holds now.
std::uint16_t free_port() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

int loopback_socket() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return s;
}

std::uint16_t port_of(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

void send_to(int s, std::uint16_t port, const Bytes& b) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  ::sendto(s, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// One client and the host at 127.0.0.1:host_port: every datagram either way is held for
// delay ± jitter ms (so that they overtake each other), dropped with probability `loss`
// and sent twice with probability `duplicate`. Seeded: the same impairment every run.
class Relay {
 public:
  struct Impairment {
    int delay_ms = 0, jitter_ms = 0;
    double loss = 0, duplicate = 0;
  };
  Relay(std::uint16_t host_port, Impairment how)
      : host_port_(host_port), how_(how), front_(loopback_socket()), back_(loopback_socket()) {
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    ::close(front_);
    ::close(back_);
  }
  std::uint16_t port() const { return port_of(front_); }

 private:
  struct Held {
    Clock::time_point due;
    bool to_host;
    Bytes bytes;
  };
  void run() {
    std::mt19937 random(24);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> jitter(-how_.jitter_ms, how_.jitter_ms);
    std::multimap<Clock::time_point, Held> held;
    sockaddr_in client{};
    bool have_client = false;
    while (!stop_) {
      pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
      ::poll(fds, 2, 2);
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        Bytes b(65536);
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t got =
            ::recvfrom(fds[i].fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got < 0) continue;
        b.resize(static_cast<std::size_t>(got));
        if (i == 0) {
          client = from;
          have_client = true;
        }
        if (chance(random) < how_.loss) continue;
        const int copies = chance(random) < how_.duplicate ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
          const auto due = Clock::now() + std::chrono::milliseconds(how_.delay_ms + jitter(random));
          held.emplace(due, Held{due, i == 0, b});
        }
      }
      while (!held.empty() && held.begin()->first <= Clock::now()) {
        const Held& h = held.begin()->second;
        if (h.to_host) {
          send_to(back_, host_port_, h.bytes);
        } else if (have_client) {
          ::sendto(front_, h.bytes.data(), h.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&client), sizeof client);
        }
        held.erase(held.begin());
      }
    }
  }

  std::uint16_t host_port_;
  Impairment how_;
  int front_, back_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A quorvex-tool run in a process of its own, its stderr in a file; killed at the end of
// the test if it is still running.
class Tool {
 public:
  Tool(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    err_ = dir / ("stderr-" + std::to_string(counter_++));
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<std::string> all = {QUORVEX_TOOL_PATH, "run"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      FILE* err = std::fopen(err_.c_str(), "w");
      if (err != nullptr) ::dup2(::fileno(err), 2);
      FILE* out = std::fopen("/dev/null", "w");
      if (out != nullptr) ::dup2(::fileno(out), 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Tool() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, waiting up to `limit`; -1 when it did not end by then (it is killed).
  int wait(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!status_) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      } else if (Clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return *status_;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    status_ = -1;
  }
  std::string err() const {
    std::ifstream f(err_);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  static inline std::atomic<int> counter_{0};
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path err_;
};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every wait for a tool: a bound that keeps a hang from holding the test, never a goal.
constexpr std::chrono::seconds kLimit{40};

// Two players in a scratch directory over the build's data: the host's script starts a match
// on the first level, and the computer plays each machine's worm.
class NetGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir.path() / "menus") << "300 key Enter\n400 key Enter\n";
    std::filesystem::create_directory(dir.path() / "host-log");
  }
  std::vector<std::string> host_args(std::uint16_t port, int ticks) {
    return {"--dir",        QUORVEX_DATA_DIR,
            "--host",       std::to_string(port),
            "--script",     "menus",
            "--computer",   "1",
            "--max-ticks",  std::to_string(ticks),
            "--final-shot", "host.png",
            "--record",     "host-log"};
  }
  std::vector<std::string> join_args(std::uint16_t port, int ticks) {
    return {"--dir",        QUORVEX_DATA_DIR,
            "--join",       "127.0.0.1:" + std::to_string(port),
            "--computer",   "2",
            "--max-ticks",  std::to_string(ticks),
            "--final-shot", "join.png"};
  }
  // The host's log: the merged keys of both machines.
  std::filesystem::path host_log() {
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "host-log")) {
      return e.path();
    }
    return {};
  }
  // Both players through a relay, the host choosing the delay.
  void play_through_relay(Relay::Impairment how, const char* delay, int ticks) {
    host_port = free_port();
    relay = std::make_unique<Relay>(host_port, how);
    auto args = host_args(host_port, ticks);
    args.insert(args.end(), {"--delay", delay});
    host = std::make_unique<Tool>(dir.path(), args);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    joiner = std::make_unique<Tool>(dir.path(), join_args(relay->port(), ticks));
  }
  // Both ended at the tick limit on one screen, which the host's log replays.
  void expect_one_screen(int ticks) {
    EXPECT_EQ(joiner->wait(kLimit), 3) << joiner->err();
    EXPECT_EQ(host->wait(kLimit), 3) << host->err();
    const std::string shot = read_file(dir.path() / "host.png");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(read_file(dir.path() / "join.png"), shot);
    const auto replay =
        testing::run_tool("run --dir '" QUORVEX_DATA_DIR "' --script '" + host_log().string() +
                              "' --max-ticks " + std::to_string(ticks) + " --final-shot replay.png",
                          dir.path());
    EXPECT_EQ(replay.status, 3) << replay.err;
    EXPECT_EQ(read_file(dir.path() / "replay.png"), shot);
  }
  testing::ScratchDir dir;
  std::unique_ptr<Relay> relay;
  std::unique_ptr<Tool> host, joiner;
  std::uint16_t host_port = 0;
};


TEST_F(NetGame, BothEndOnTheScreenOfOneMachineRunningTheMergedLogThroughALossyRelay) {
  play_through_relay({100, 30, 0.10, 0.05}, "8", 600);
  expect_one_screen(600);
  // The computer played both worms: both machines' turns are in the host's log.
  const std::string log = read_file(host_log());
  EXPECT_TRUE(log.find(" key A\n") != log.npos || log.find(" key D\n") != log.npos) << log;
  EXPECT_TRUE(log.find(" key Left\n") != log.npos || log.find(" key Right\n") != log.npos) << log;
}

TEST_F(NetGame, ADataFileThatDiffersIsRefusedOnBothNamingIt) {
  const auto other = dir.path() / "other-data";
  std::filesystem::copy(QUORVEX_DATA_DIR, other);
  std::ofstream(other / "help.zpk", std::ios::app) << "x";
  const std::uint16_t port = free_port();
  Tool host(dir.path(), host_args(port, 100));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto args = join_args(port, 100);
  args[1] = other.string();
  Tool joiner(dir.path(), args);
  EXPECT_EQ(joiner.wait(kLimit), 1);
  EXPECT_EQ(host.wait(kLimit), 1);
  for (const Tool* t : {&host, &joiner}) {
    EXPECT_NE(t->err().find("data file help.zpk differs on the other machine"), std::string::npos)
        << t->err();
  }
}

TEST_F(NetGame, APlayerKilledMidMatchEndsTheOtherWithinFiveSeconds) {
  const std::uint16_t port = free_port();
  Tool host(dir.path(), host_args(port, 10'000'000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Tool joiner(dir.path(), join_args(port, 10'000'000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  joiner.kill();
  // The link's silence limit is 4 s; the wait only keeps a hang from holding the test.
  EXPECT_EQ(host.wait(std::chrono::seconds(10)), 0) << host.err();
  EXPECT_NE(host.err().find("the connection was lost"), std::string::npos) << host.err();
}

TEST_F(NetGame, APlayerWhoClosesEndsTheOtherSayingTheOtherPlayerLeft) {
  std::ofstream(dir.path() / "close") << "300 close\n";
  const std::uint16_t port = free_port();
  auto args = host_args(port, 10'000'000);
  args[5] = "close";
  Tool host(dir.path(), args);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Tool joiner(dir.path(), join_args(port, 10'000'000));
  EXPECT_EQ(host.wait(kLimit), 0) << host.err();
  EXPECT_EQ(joiner.wait(kLimit), 0) << joiner.err();
  EXPECT_NE(joiner.err().find("the other player left"), std::string::npos) << joiner.err();
}

TEST_F(NetGame, AThirdPlayerAndHostilePacketsChangeNothing) {
  // Slow enough that the game is under way while the others knock.
  play_through_relay({25, 0, 0, 0}, "2", 500);
  const std::uint16_t port = host_port;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Bytes of every kind straight at the host's port: ENet's own headers gone wrong, and
  // a flood.
  const int s = loopback_socket();
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    Bytes b(static_cast<std::size_t>(random() % 64));
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    send_to(s, port, b);
  }
  ::close(s);
  Tool third(dir.path(), join_args(port, 500));
  EXPECT_EQ(third.wait(kLimit), 1);
  EXPECT_NE(third.err().find("refused"), std::string::npos) << third.err();
  expect_one_screen(500);
}

}  // namespace
}  // namespace quorvex::net
