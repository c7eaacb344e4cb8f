// quorvex-meet-bench [SECONDS [GAMES]]: how many relayed games one meeting server carries on one
// core, and its memory a game.
//
// quorvex-meet runs pinned to one processor; this program, on the others, plays GAMES games
// through it at once, each a host and a joiner on an address of their own in 127/8 (so that
// no address limit of the server's is reached), relayed both ways at a lockstep game's rate
// (20 packets a second each way, 48 bytes each, under ENet's acknowledgement). Each packet
// carries its sending time; the time to the other side is what the server adds to a packet
// (the loopback itself adds some microseconds). For GAMES from 250 up, doubling, for SECONDS
// each (5 when not given; GAMES alone when given): the time's median and 99th percentile, packets
// lost, the server's processor time as a share of its core, and its resident memory a game over its
// own at rest. The figure is the largest GAMES whose 99th percentile is under 1 ms.

#include <enet/enet.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <queue>
#include <sstream>
#include <thread>

#include "tests/meet/meet_support.h"

namespace quorvex::meet {
namespace {

using namespace net;
using test::Bytes;
using test::Clock;
using test::MeetProcess;
using namespace std::chrono_literals;

constexpr double kPacketsASecond = 20;
constexpr std::size_t kPayloadBytes = 48;
// ENet takes 4095 peers a host; each game is two of them.
constexpr int kMostGames = 2000;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct Game {
  ENetHost* socket = nullptr;
  ENetPeer* host = nullptr;
  ENetPeer* joiner = nullptr;
  std::uint32_t host_number = 0, joiner_number = 0;
  bool host_relaying = false, joiner_relaying = false;
  bool relayed() const { return host_relaying && joiner_relaying; }
};

struct Totals {
  std::vector<std::uint32_t> latency_us;
  std::uint64_t sent = 0, received = 0;
};

void send(ENetPeer* peer, const Bytes& bytes, bool reliable) {
  enet_peer_send(
      peer, reliable ? 0 : 1,
      enet_packet_create(bytes.data(), bytes.size(),
                         reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED));
}

// One thread's games, from their connections to the end of the measurement.
class Player {
 public:
  Player(std::vector<Game*> games, std::atomic<int>& ready)
      : games_(std::move(games)), ready_(ready) {}

  void run(const std::atomic<bool>& stop) {
    const int ep = epoll_create1(0);
    for (Game* g : games_) {
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.ptr = g;
      epoll_ctl(ep, EPOLL_CTL_ADD, g->socket->socket, &e);
    }
    const auto period = static_cast<std::int64_t>(1e9 / kPacketsASecond);
    // Each game sends at its own phase of the period, both sides together.
    using Due = std::pair<std::int64_t, std::size_t>;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    bool started = false;
    std::int64_t last_round = now_ns();
    epoll_event events[64];
    while (!stop) {
      const std::int64_t now = now_ns();
      if (!started && ready_ == static_cast<int>(total_games_)) {
        for (std::size_t i = 0; i < games_.size(); ++i) {
          due.push({now + period * static_cast<std::int64_t>(i) /
                              static_cast<std::int64_t>(games_.size()),
                    i});
        }
        started = true;
      }
      while (!due.empty() && due.top().first <= now) {
        const std::size_t i = due.top().second;
        due.pop();
        Game& g = *games_[i];
        Bytes payload(kPayloadBytes, 0x55);
        const std::int64_t stamp = now_ns();
        std::memcpy(payload.data(), &stamp, sizeof stamp);
        send(g.host, encode_meet(MeetRequest{MeetRelay{0, {g.joiner_number}, payload}}), false);
        send(g.joiner, encode_meet(MeetRequest{MeetRelay{0, {g.host_number}, payload}}), false);
        enet_host_flush(g.socket);
        if (in_window(stamp)) totals.sent += 2;
        due.push({now + period, i});
      }
      const std::int64_t wait_ns =
          due.empty() ? 1'000'000 : std::max<std::int64_t>(0, due.top().first - now_ns());
      const int n = epoll_wait(ep, events, 64,
                               static_cast<int>(std::min<std::int64_t>(wait_ns / 1'000'000, 1)));
      for (int k = 0; k < n; ++k) serve(*static_cast<Game*>(events[k].data.ptr));
      // ENet resends and acknowledges only when served, as a game serves its link every tick.
      if (now_ns() - last_round >= 20'000'000) {
        for (Game* g : games_) serve(*g);
        last_round = now_ns();
      }
    }
    ::close(ep);
  }
  void set_total(std::size_t total) { total_games_ = total; }
  // The measurement: packets sent from `from_ns` to `to_ns`, wherever they arrive.
  void set_window(std::int64_t from_ns, std::int64_t to_ns) {
    from_ns_ = from_ns;
    to_ns_ = to_ns;
  }
  Totals totals;

 private:
  void serve(Game& g) {
    ENetEvent e;
    while (enet_host_service(g.socket, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        if (e.peer == g.host)
          send(g.host, encode_meet(MeetRequest{MeetRegister{kMeetVersion, {}}}), true);
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        const auto reply = decode_meet_reply(std::span(e.packet->data, e.packet->dataLength));
        enet_packet_destroy(e.packet);
        if (reply) on_reply(g, e.peer == g.host, *reply);
      }
    }
    enet_host_flush(g.socket);
  }
  void on_reply(Game& g, bool to_host, const MeetReply& reply) {
    if (const auto* r = std::get_if<MeetRegistered>(&reply)) {
      g.host_number = r->number;
      send(g.joiner,
           encode_meet(MeetRequest{MeetLookup{kMeetVersion, MeetRole::player, r->code, {}}}), true);
    } else if (const auto* i = std::get_if<MeetIntroduce>(&reply)) {
      if (to_host) {
        g.joiner_number = i->peer;
        send(g.host, encode_meet(MeetRequest{MeetPunched{i->peer}}), true);
      } else {
        send(g.joiner, encode_meet(MeetRequest{MeetGoRelay{i->peer}}), true);
      }
    } else if (std::holds_alternative<MeetRelaying>(reply)) {
      (to_host ? g.host_relaying : g.joiner_relaying) = true;
      if (g.relayed()) ++ready_;
    } else if (const auto* relayed = std::get_if<MeetRelayed>(&reply)) {
      if (relayed->packet.size() < sizeof(std::int64_t)) return;
      std::int64_t stamp = 0;
      std::memcpy(&stamp, relayed->packet.data(), sizeof stamp);
      if (!in_window(stamp)) return;
      totals.latency_us.push_back(static_cast<std::uint32_t>((now_ns() - stamp) / 1000));
      ++totals.received;
    } else if (const auto* refused = std::get_if<MeetRefused>(&reply)) {
      std::fprintf(stderr, "quorvex-meet-bench: the server refused a game: %s\n",
                   refusal_text(refused->reason, nullptr).c_str());
    }
  }

  std::vector<Game*> games_;
  std::atomic<int>& ready_;
  std::size_t total_games_ = 0;
  std::atomic<std::int64_t> from_ns_{INT64_MAX}, to_ns_{INT64_MAX};
  bool in_window(std::int64_t stamp) const { return stamp >= from_ns_ && stamp < to_ns_; }
};

std::uint64_t server_cpu_ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  const auto close = text.rfind(')');
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

std::uint64_t server_rss_kb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

struct Step {
  int games = 0;
  double p50_us = 0, p90_us = 0, p99_us = 0, lost = 0, cpu = 0, kb_a_game = 0, rss_mb = 0;
  bool all_relayed = false;
};

Step measure(int games, double seconds, int server_cpu) {
  Step step;
  step.games = games;
  // The server on its own processor; this program on the others.
  const int cpus = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(server_cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
  MeetProcess server;
  cpu_set_t others;
  CPU_ZERO(&others);
  for (int c = 0; c < cpus; ++c) {
    if (c != server_cpu) CPU_SET(c, &others);
  }
  sched_setaffinity(0, sizeof others, &others);
  if (server.port() == 0) {
    std::fprintf(stderr, "quorvex-meet-bench: quorvex-meet did not start\n");
    return step;
  }
  std::this_thread::sleep_for(200ms);
  const std::uint64_t rest_kb = server_rss_kb(server.pid());

  std::vector<Game> all(static_cast<std::size_t>(games));
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = server.port();
  for (int i = 0; i < games; ++i) {
    ENetAddress from{};
    const std::string ip = "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    enet_address_set_host_ip(&from, ip.c_str());
    Game& g = all[static_cast<std::size_t>(i)];
    g.socket = enet_host_create(&from, 2, 2, 0, 0);
    if (g.socket == nullptr) {
      std::fprintf(stderr, "quorvex-meet-bench: no socket on %s\n", ip.c_str());
      return step;
    }
    g.host = enet_host_connect(g.socket, &to, 2, 0);
    g.joiner = enet_host_connect(g.socket, &to, 2, 0);
    enet_host_flush(g.socket);
  }
  const int threads = std::clamp(cpus - 1, 1, 8);
  std::atomic<int> ready{0};
  std::vector<std::unique_ptr<Player>> players;
  for (int t = 0; t < threads; ++t) {
    std::vector<Game*> share;
    for (int i = t; i < games; i += threads) share.push_back(&all[static_cast<std::size_t>(i)]);
    players.push_back(std::make_unique<Player>(std::move(share), ready));
    players.back()->set_total(static_cast<std::size_t>(games));
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> running;
  for (auto& p : players) running.emplace_back([&p, &stop] { p->run(stop); });
  const auto until = Clock::now() + 30s;
  while (ready < games && Clock::now() < until) std::this_thread::sleep_for(10ms);
  step.all_relayed = ready == games;
  std::this_thread::sleep_for(1s);  // settled
  const std::uint64_t cpu_before = server_cpu_ticks(server.pid());
  const auto start = Clock::now();
  const std::int64_t from = now_ns();
  const auto window_ns = static_cast<std::int64_t>(seconds * 1e9);
  for (auto& p : players) p->set_window(from, from + window_ns);
  std::this_thread::sleep_for(std::chrono::nanoseconds(window_ns));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const std::uint64_t cpu_after = server_cpu_ticks(server.pid());
  const std::uint64_t busy_kb = server_rss_kb(server.pid());
  std::this_thread::sleep_for(200ms);  // the last packets in
  stop = true;
  for (auto& t : running) t.join();

  Totals sum;
  for (auto& p : players) {
    sum.latency_us.insert(sum.latency_us.end(), p->totals.latency_us.begin(),
                          p->totals.latency_us.end());
    sum.sent += p->totals.sent;
    sum.received += p->totals.received;
  }
  std::sort(sum.latency_us.begin(), sum.latency_us.end());
  if (!sum.latency_us.empty()) {
    step.p50_us = sum.latency_us[sum.latency_us.size() / 2];
    step.p90_us = sum.latency_us[sum.latency_us.size() * 9 / 10];
    step.p99_us = sum.latency_us[sum.latency_us.size() * 99 / 100];
  }
  step.lost =
      sum.sent == 0 ? 0 : 1.0 - static_cast<double>(sum.received) / static_cast<double>(sum.sent);
  step.cpu = static_cast<double>(cpu_after - cpu_before) /
             static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
  step.kb_a_game = static_cast<double>(busy_kb - std::min(busy_kb, rest_kb)) / games;
  step.rss_mb = static_cast<double>(busy_kb) / 1024;
  for (Game& g : all) enet_host_destroy(g.socket);
  server.stop();
  return step;
}

}  // namespace
}  // namespace quorvex::meet

int main(int argc, char** argv) {
  using namespace quorvex::meet;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  if (enet_initialize() != 0) return 1;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  const int cpus = static_cast<int>(std::thread::hardware_concurrency());
  const int server_cpu = cpus - 1;
  std::printf(
      "quorvex-meet-bench: relayed games through one quorvex-meet on processor %d, "
      "%.0f packets a second each way a game, %.0f s a step\n",
      server_cpu, kPacketsASecond, seconds);
  std::printf("%6s %8s %8s %8s %8s %8s %8s %10s\n", "games", "p50 us", "p90 us", "p99 us", "lost",
              "cpu", "RSS MB", "KB a game");
  int best = 0;
  // The games a whole core would carry at the processor time a game takes.
  double most_by_time = 0;
  std::vector<int> steps = {250, 500, 1000, kMostGames};
  if (argc > 2) steps = {std::clamp(std::atoi(argv[2]), 1, kMostGames)};
  for (const int games : steps) {
    const Step s = measure(games, seconds, server_cpu);
    std::printf("%6d %8.0f %8.0f %8.0f %7.2f%% %7.0f%% %8.1f %10.1f%s\n", s.games, s.p50_us,
                s.p90_us, s.p99_us, 100 * s.lost, 100 * s.cpu, s.rss_mb, s.kb_a_game,
                s.all_relayed ? "" : "  (not every game was relayed)");
    if (s.cpu > 0) most_by_time = std::max(most_by_time, static_cast<double>(games) / s.cpu);
    std::fflush(stdout);
    if (s.all_relayed && s.p99_us < 1000) best = games;
    // On while the server keeps up, for the processor time's figure.
    if (!s.all_relayed || s.cpu > 0.95 || s.lost > 0.05) break;
  }
  std::printf(
      "quorvex-meet-bench: %d relayed games on one core with under 1 ms at p99%s\n", best,
      best == kMostGames ? " (the most one ENet socket of the server takes: 4095 peers)" : "");
  std::printf(
      "quorvex-meet-bench: by the processor time a game takes, one core would carry some %.0f "
      "(one ENet socket takes 4095 peers: 2047 games)\n",
      most_by_time);
  return 0;
}
