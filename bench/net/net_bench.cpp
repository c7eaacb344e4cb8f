// quorvex-net-bench [SECONDS]: the figures of a network game.
//
// 1. Two machines in this process paced as the window paces them (a tick entered at its
//    moment, 65,536 / 1,193,180 s apart), their packets through the tests' relay at
//    100 ms ± 30 ms each way with 10% loss, for SECONDS (60 when not given) of play, each
//    person turning a few times a second: the bytes a second each way, ENet's headers and
//    acknowledgements included; the delay the host chose; the stalls (ticks held back for the
//    other's keys) a minute and their time; the time from the join to the first tick both
//    machines' keys enter; from a press (at a moment within the tick before it is taken) to
//    its effect in the game, and to its showing on the picture a window draws ahead of the
//    game (hosts/ahead) at the presser's machine and at the other; the other's presses that
//    picture guessed wrong.
// 2. The processor time of quorvex-tool run playing one round, the computer on both worms:
//    on one machine, and as host and joiner over 127.0.0.1, each machine's own.

#include <poll.h>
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
#include "hosts/virtual/virtual_host.h"
#include "input/counted_time.h"
#include "net/handshake.h"
#include "net/lockstep.h"
#include "tests/net/net_support.h"

namespace quorvex::net {
namespace {

using test::Clock;

constexpr double kTickSeconds = 65536.0 / 1193180.0;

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

struct Side {
  std::uint64_t sent = 0, received = 0, stalls = 0, stalled_ms = 0;
  int delay = 0;
  double first_shared_s = 0;  // the joiner's: from joining to the first tick of both machines
  bool agreed = true;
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

// What the picture ahead of the game shows after this machine took tick `tick`'s keys: its
// own presses acting up to its person's tick at once, and the other's once they have come.
class ShownAhead {
 public:
  void after_tick(const Lockstep& lockstep, std::int64_t tick, Side& side) {
    const double now = seconds_now();
    {
      std::lock_guard hold(side.made.lock);
      for (; own_seen_ < side.made.presses.size(); ++own_seen_) {
        side.shown_own_ms.push_back((now - side.made.presses[own_seen_].at) * 1000);
      }
      for (const auto& p : side.made.presses) {
        if (p.tick == tick) side.effect_ms.push_back((now - p.at) * 1000);
      }
    }
    // The other's presses come in order of their ticks, and are known in that order.
    std::lock_guard hold(side.other->lock);
    const auto& theirs = side.other->presses;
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
        ++side.wrong;
        side.wrong_ticks += static_cast<std::uint64_t>(it->second - p.tick + 1);
        guessed_through_.erase(it);
      }
      side.shown_other_ms.push_back((now - p.at) * 1000);
    }
  }

 private:
  std::size_t own_seen_ = 0, other_shown_ = 0;
  std::map<std::size_t, std::int64_t> guessed_through_;
};

// One machine's paced play once its handshake is done: every tick at its moment, a turn key
// every so often, until `ticks`.
void play(NetGame& game, std::int64_t ticks, Side& side, Clock::time_point joined) {
  virt::VirtualMachine vm;
  Lockstep lockstep(*game.link, game.peer, game.seat, game.start.delay, vm.machine());
  const std::uint64_t sent0 = game.link->bytes_sent(), received0 = game.link->bytes_received();
  const auto real_us = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
  };
  // As the window paces: a tick more than a tick late starts the schedule again from there.
  TickPacer pacer(real_us(), 0);
  ShownAhead ahead;
  std::mt19937 random(game.seat == Seat::host ? 1 : 2);
  std::uniform_real_distribution<double> moment(0, 1);
  std::int64_t tick = 0;
  for (; tick < ticks; ++tick) {
    const std::int64_t wait = pacer.wait_us(CountedTime::tick_start_us(tick), real_us());
    std::this_thread::sleep_for(std::chrono::microseconds(wait));
    KeySource::State state;
    while ((state = lockstep.state_at(tick)) == KeySource::State::not_ready) {
      pollfd fd{lockstep.wait_fd(), POLLIN, 0};
      ::poll(&fd, 1, 10);
    }
    if (state == KeySource::State::closed) break;
    if (game.seat == Seat::joiner && tick == game.start.delay) {
      side.first_shared_s = std::chrono::duration<double>(Clock::now() - joined).count();
    }
    if (tick % 7 == 0) {
      lockstep.local_key(tick, tick % 14 == 0 ? "a" : "d");
      // Made at a moment within the tick before, as a window takes a press at the next start.
      std::lock_guard hold(side.made.lock);
      side.made.presses.push_back(
          {tick + lockstep.delay(), seconds_now() - moment(random) * kTickSeconds});
    }
    std::vector<KeyString> presses;
    lockstep.at_tick_start(tick, vm->video(), presses);
    ahead.after_tick(lockstep, tick, side);
  }
  lockstep.finish(tick, true);
  side.sent = game.link->bytes_sent() - sent0;
  side.received = game.link->bytes_received() - received0;
  side.stalls = lockstep.stalls();
  side.stalled_ms = lockstep.stalled_ms();
  side.delay = lockstep.delay();
  side.agreed = lockstep.end() != Lockstep::End::disagreement;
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

int paced_round(double seconds) {
  const auto data = std::filesystem::path(QUORVEX_DATA_DIR);
  const auto files = data_digests(data, level_rows(data));
  const std::uint16_t port = test::free_port();
  test::Relay relay(port, {100, 30, 0.10, 0});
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
  std::printf("paced round, %.0f s through the relay at 100 ms +- 30 ms each way, 10%% loss:\n",
              seconds);
  std::printf("  bytes a second: host to joiner %.0f, joiner to host %.0f\n",
              static_cast<double>(host.sent) / seconds, static_cast<double>(joiner.sent) / seconds);
  std::printf("  delay chosen: %d ticks\n", host.delay);
  std::printf("  stalls a minute: host %.1f (%.0f ms), joiner %.1f (%.0f ms)\n",
              static_cast<double>(host.stalls) / minutes,
              static_cast<double>(host.stalled_ms) / minutes,
              static_cast<double>(joiner.stalls) / minutes,
              static_cast<double>(joiner.stalled_ms) / minutes);
  std::printf("  from the join to the first shared tick: %.2f s\n", joiner.first_shared_s);
  print_presses(host, joiner, minutes);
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
  if (!(seconds >= 1 && seconds <= 3600)) {
    std::fprintf(stderr, "usage: quorvex-net-bench [SECONDS from 1 to 3600]\n");
    return 2;
  }
  const int paced = quorvex::net::paced_round(seconds);
  const int cpu = quorvex::net::cpu_rounds();
  return paced != 0 ? paced : cpu;
}
