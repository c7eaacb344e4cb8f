// quorvex-net-bench [SECONDS [RTT...]]: the figures of a network game.
//
// 1. Two machines in this process paced as the window paces them (a tick entered at its
//    moment, 65,536 / 1,193,180 s apart, or later when the lockstep slows it), their packets
//    through the tests' relay at each round trip RTT (10, 50, 100 and 200 ms when not given)
//    with jitter of 30% of the way each way and 5% loss, for SECONDS (60 when not given) of
//    play each, each person turning a few times a second: the bytes a second each way, ENet's
//    headers and acknowledgements included; the delay the host chose and where it went; the
//    ticks held back for the other's keys a minute and their time at each machine, and how
//    much each slowed to keep the two together, beside those measured before the two
//    machines' ticks were kept together; the time from the join to the first tick both
//    machines' keys enter; from a press (at a moment within the tick before it is taken) to
//    its effect in the game, and to its showing on the picture a window draws ahead of the
//    game (hosts/ahead) at the presser's machine and at the other; the other's presses that
//    picture guessed wrong.
// 2. The processor time of quorvex-tool run playing one round, the computer on both worms:
//    on one machine, and as host and joiner over 127.0.0.1, each machine's own.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hosts/common/level_rows.h"
#include "hosts/common/network_play.h"
#include "net/handshake.h"
#include "net/lockstep.h"
#include "tests/net/net_support.h"
#include "tests/net/paced_play.h"

namespace quorvex::net {
namespace {

using test::Clock;
using test::kTickSeconds;

// A machine's presses, read by both machines' threads: the tick each acts in and when it was
// made (steady-clock seconds).
struct PressLog {
  struct Press {
    std::int64_t tick;
    double at;
  };
  std::mutex lock;
  std::vector<Press> presses;
};

struct Side : test::Side {
  PressLog made;
  PressLog* other = nullptr;
  // Milliseconds from a press to its effect here, to its showing here, and from the other's
  // presses to their showing here; the other's presses shown wrong here, and for how long.
  std::vector<double> effect_ms, shown_own_ms, shown_other_ms;
  std::uint64_t wrong = 0, wrong_ticks = 0;
};

double seconds_now() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// When this machine's presses were made, and what the picture ahead of the game shows after
// it took a tick's keys: its own presses acting up to its person's tick at once, and the
// other's once they have come.
class ShownAhead final : public test::PlayWatch {
 public:
  ShownAhead(Side& side, Seat seat) : side_(side), random_(seat == Seat::host ? 1 : 2) {}

  void pressed(std::int64_t acts_at) override {
    // Made at a moment within the tick before, as a window takes a press at the next start.
    std::lock_guard hold(side_.made.lock);
    side_.made.presses.push_back({acts_at, seconds_now() - moment_(random_) * kTickSeconds});
  }

  void after_tick(const Lockstep& lockstep, std::int64_t tick) override {
    const double now = seconds_now();
    {
      std::lock_guard hold(side_.made.lock);
      for (; own_seen_ < side_.made.presses.size(); ++own_seen_) {
        side_.shown_own_ms.push_back((now - side_.made.presses[own_seen_].at) * 1000);
      }
      for (const auto& p : side_.made.presses) {
        if (p.tick == tick) side_.effect_ms.push_back((now - p.at) * 1000);
      }
    }
    // The other's presses come in order of their ticks, and are known in that order.
    std::lock_guard hold(side_.other->lock);
    const auto& theirs = side_.other->presses;
    for (; other_shown_ < theirs.size(); ++other_shown_) {
      const PressLog::Press& p = theirs[other_shown_];
      if (p.tick > lockstep.own_known_through()) break;
      if (p.tick > lockstep.other_known_through()) {
        // Shown going straight on so far; the later ones too, up to the person's tick.
        for (std::size_t i = other_shown_;
             i < theirs.size() && theirs[i].tick <= lockstep.own_known_through(); ++i) {
          guessed_through_[i] = lockstep.own_known_through();
        }
        break;
      }
      if (const auto it = guessed_through_.find(other_shown_); it != guessed_through_.end()) {
        ++side_.wrong;
        side_.wrong_ticks += static_cast<std::uint64_t>(it->second - p.tick + 1);
        guessed_through_.erase(it);
      }
      side_.shown_other_ms.push_back((now - p.at) * 1000);
    }
  }

 private:
  Side& side_;
  std::mt19937 random_;
  std::uniform_real_distribution<double> moment_{0, 1};
  std::size_t own_seen_ = 0, other_shown_ = 0;
  std::map<std::size_t, std::int64_t> guessed_through_;
};

// One machine's paced play (tests/net/paced_play.h), its presses and what they showed kept.
void play(NetGame& game, std::int64_t ticks, Side& side, Clock::time_point joined) {
  ShownAhead ahead(side, game.seat);
  test::play(game, ticks, side, joined, &ahead);
}

// "mean / p90" of milliseconds.
std::string mean_p90(std::vector<double> ms) {
  if (ms.empty()) return "none";
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (const double m : ms) sum += m;
  char text[48];
  std::snprintf(text, sizeof text, "%.0f / %.0f ms", sum / static_cast<double>(ms.size()),
                ms[ms.size() * 9 / 10]);
  return text;
}

void print_presses(const Side& host, const Side& joiner, double minutes) {
  for (const Side* side : {&host, &joiner}) {
    std::printf(
        "  %s's presses (mean / p90): to effect %s; shown on its own screen %s, on the "
        "other's %s\n",
        side == &host ? "host" : "joiner", mean_p90(side->effect_ms).c_str(),
        mean_p90(side->shown_own_ms).c_str(),
        mean_p90((side == &host ? joiner : host).shown_other_ms).c_str());
  }
  for (const Side* side : {&host, &joiner}) {
    std::printf("  wrong guesses of the other's keys at the %s: %.1f a minute, %.1f ticks each\n",
                side == &host ? "host" : "joiner", static_cast<double>(side->wrong) / minutes,
                side->wrong == 0
                    ? 0.0
                    : static_cast<double>(side->wrong_ticks) / static_cast<double>(side->wrong));
  }
}

// What the same bench measured before the ticks were kept together.
struct Before {
  int rtt;
  const char* text;
};
constexpr Before kBefore[] = {
    {10, "delay 1; held host 79-85 (0.9-1.1 s), joiner 36-50 (0.1-0.5 s); effect 84 / 105 ms"},
    {50, "delay 1; held host 132-149 (5.2-5.9 s), joiner 114-128 (1.1-1.7 s); effect 88 / 109 ms"},
    {100, "delay 2; held host 183-259 (3.1-3.7 s), joiner 6-8; effect 139 / 160 ms"},
    {200, "delay 3; held host 71-76 (2.3-2.4 s), joiner 5-6; effect 194 / 215 ms"},
};

// One paced game at round trip `rtt` ms; `goal_met` is cleared when it held more than one
// tick a minute at either machine, or 0.1 s in all.
int paced_round(double seconds, int rtt, bool& goal_met) {
  const auto data = std::filesystem::path(QUORVEX_DATA_DIR);
  const auto files = data_digests(data, level_rows(data));
  const std::uint16_t port = test::free_port();
  const int way = rtt / 2;
  test::Relay relay(port, {way, way * 3 / 10, 0.05, 0});
  const auto ticks = static_cast<std::int64_t>(seconds / kTickSeconds);
  Side host, joiner;
  host.other = &joiner.made;
  joiner.other = &host.made;
  std::thread hosting([&] {
    auto shake = host_directly(port, {}, our_hello(Role::player, files));
    if (shake.game) play(*shake.game, ticks, host, Clock::now());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto joined = Clock::now();
  auto shake = join_directly({"127.0.0.1", relay.port()}, our_hello(Role::player, files), {});
  if (!shake.game) {
    std::fprintf(stderr, "quorvex-net-bench: %s\n", shake.error.c_str());
    hosting.detach();
    return 1;
  }
  play(*shake.game, ticks, joiner, joined);
  hosting.join();
  const double minutes = seconds / 60;
  std::printf("RTT %d ms (%d +- %d ms each way, 5%% loss), %.0f s:\n", rtt, way, way * 3 / 10,
              seconds);
  std::printf("  delay: %d ticks chosen, %d at the end (%llu changes)\n", host.first_delay,
              host.delay, static_cast<unsigned long long>(host.delay_changes));
  std::printf("  held a minute: host %.1f ticks (%.0f ms), joiner %.1f ticks (%.0f ms)\n",
              static_cast<double>(host.stalls) / minutes,
              static_cast<double>(host.stalled_ms) / minutes,
              static_cast<double>(joiner.stalls) / minutes,
              static_cast<double>(joiner.stalled_ms) / minutes);
  std::printf("  slowed to keep the ticks together: host %.0f ms, joiner %.0f ms in all\n",
              static_cast<double>(host.slowed_us) / 1000,
              static_cast<double>(joiner.slowed_us) / 1000);
  std::printf("  bytes a second: host to joiner %.0f, joiner to host %.0f\n",
              static_cast<double>(host.sent) / seconds, static_cast<double>(joiner.sent) / seconds);
  std::printf("  from the join to the first shared tick: %.2f s\n", joiner.first_shared_s);
  print_presses(host, joiner, minutes);
  for (const Before& b : kBefore) {
    if (b.rtt == rtt) std::printf("  before: %s\n", b.text);
  }
  const bool met = static_cast<double>(host.stalls) / minutes <= 1 &&
                   static_cast<double>(joiner.stalls) / minutes <= 1 &&
                   host.stalled_ms + joiner.stalled_ms < 100;
  std::printf("  goal (at most 1 held tick a minute each, under 0.1 s held in all): %s\n",
              met ? "met" : "missed");
  goal_met = goal_met && met;
  if (!host.agreed || !joiner.agreed) {
    std::fprintf(stderr, "quorvex-net-bench: the two machines disagreed\n");
    return 1;
  }
  return 0;
}

int cpu_rounds_in(const std::filesystem::path& dir);

int cpu_rounds() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quorvex-net-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const int status = cpu_rounds_in(dir);
  std::filesystem::remove_all(dir);
  return status;
}

int cpu_rounds_in(const std::filesystem::path& dir) {
  std::ofstream(dir / "menus") << "300 key Enter\n400 key Enter\n";
  constexpr int kTicks = 20'000;
  const std::string ticks = std::to_string(kTicks);
  const std::string data = QUORVEX_DATA_DIR;
  test::Tool local(dir,
                   {"--dir", data, "--script", "menus", "--computer", "1,2", "--max-ticks", ticks});
  const int local_status = local.wait(std::chrono::minutes(5));
  const std::uint16_t port = test::free_port();
  test::Tool host(dir, {"--dir", data, "--host", std::to_string(port), "--script", "menus",
                        "--computer", "1", "--max-ticks", ticks});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  test::Tool joiner(dir, {"--dir", data, "--join", "127.0.0.1:" + std::to_string(port),
                          "--computer", "2", "--max-ticks", ticks});
  const int joiner_status = joiner.wait(std::chrono::minutes(5));
  const int host_status = host.wait(std::chrono::minutes(5));
  if (local_status != 3 || host_status != 3 || joiner_status != 3) {
    std::fprintf(stderr, "quorvex-net-bench: a round did not reach its tick limit\n%s%s%s",
                 local.err().c_str(), host.err().c_str(), joiner.err().c_str());
    return 1;
  }
  std::printf("processor time of %d ticks, the computer on both worms, unpaced:\n", kTicks);
  std::printf("  one machine: %.2f s\n", local.cpu_seconds());
  std::printf("  over 127.0.0.1: host %.2f s, joiner %.2f s (%.2f and %.2f times)\n",
              host.cpu_seconds(), joiner.cpu_seconds(), host.cpu_seconds() / local.cpu_seconds(),
              joiner.cpu_seconds() / local.cpu_seconds());
  return 0;
}

}  // namespace
}  // namespace quorvex::net

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  std::vector<int> rtts;
  for (int i = 2; i < argc; ++i) rtts.push_back(std::atoi(argv[i]));
  if (rtts.empty()) rtts = {10, 50, 100, 200};
  const bool rtts_ok =
      std::all_of(rtts.begin(), rtts.end(), [](int rtt) { return rtt >= 0 && rtt <= 1000; });
  if (!(seconds >= 1 && seconds <= 3600) || !rtts_ok) {
    std::fprintf(stderr, "usage: quorvex-net-bench [SECONDS from 1 to 3600 [RTT in ms...]]\n");
    return 2;
  }
  int paced = 0;
  bool goal_met = true;
  for (const int rtt : rtts) {
    if (const int status = quorvex::net::paced_round(seconds, rtt, goal_met); status != 0) {
      paced = status;
    }
  }
  std::printf("held-tick goal at every round trip: %s\n", goal_met ? "met" : "missed");
  std::fflush(stdout);
  const int cpu = quorvex::net::cpu_rounds();
  return paced != 0 ? paced : cpu;
}
