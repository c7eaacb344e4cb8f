// quorvex-duel: computer players against each other, and hard against a player who never
// presses, on the virtual machine: how often each wins, from which seat, how often a skill
// crashes where a free turn would have saved it, and what its look at the screen costs a tick.
//
// usage: quorvex-duel [--levels DATA_DIR] [MATCHES_PER_LEVEL [THREADS]]   (default 8 and 2)
//
// Without --levels it paints its own hard levels (tests/hard_levels.h: corridors, a comb of
// dead-end pockets, two spirals, a block grid, dots, an open field, and three grids of square
// blocks with lanes a little narrower than the blocks) into a scratch directory.
// Every match is played by the game's own play_match on its own virtual machine, the players
// pressing keys at tick starts as in any run; the start time of day differs from match to
// match (it seeds the players), and the sides change seats every other match, so that each
// side plays as many matches from each seat on each level. The winner is the match's: the
// player with lives left when the other has none. The referee beside them reads the worms,
// which no player can: after a crash it searches, with the game's rules, the field as it
// stood before the crash frame for a choice of key in that frame (a turn either way, or none)
// that would have lived 10 frames more.
// Beside each skill's crashes, from each seat: those in a frame that read the other player's
// key, and how many of its presses the game read a frame or more late, behind the other's.
// A tick's cost is the player's thread CPU time at the screen in that tick, so that other
// work on a shared machine does not count; the worst stretch is the highest mean over 1000
// ticks in a row of one match (the whole match when it is shorter).
// Exit status 0 when the targets printed beside the figures are met, 1 when one is NOT MET
// (make bench goes on to the benchmarks after it either way).

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hard_levels.h"
#include "hosts/common/level_rows.h"
#include "hosts/virtual/virtual_host.h"
#include "match/match.h"
#include "platform/fatal_error.h"
#include "players/planner.h"
#include "players/seats.h"

namespace quorvex {
namespace {

using players::Skill;

// A side of a pairing: a computer player of a skill, or nobody at the keys.
struct Side {
  std::optional<Skill> skill;
  std::string name() const {
    return skill ? std::string(players::skill_name(*skill)) : std::string("still");
  }
  friend bool operator==(const Side&, const Side&) = default;
};

constexpr int kStretch = 1000;

struct SideFigures {
  long matches = 0, wins = 0, rounds = 0, crashes = 0, avoidable = 0, behind = 0;
  std::array<long, 2> seat_matches{}, seat_wins{}, seat_rounds{}, seat_crashes{}, seat_behind{};
  std::array<long, 2> seat_presses{}, seat_late{};  // presses read in a round, and of them late
  std::vector<float> tick_ms;                       // every tick of its rounds
  double worst_stretch_ms = 0;
  void add(const SideFigures& o) {
    matches += o.matches, wins += o.wins, rounds += o.rounds, crashes += o.crashes;
    avoidable += o.avoidable, behind += o.behind;
    for (std::size_t s = 0; s < 2; ++s) {
      seat_matches[s] += o.seat_matches[s], seat_wins[s] += o.seat_wins[s];
      seat_rounds[s] += o.seat_rounds[s], seat_crashes[s] += o.seat_crashes[s];
      seat_behind[s] += o.seat_behind[s];
      seat_presses[s] += o.seat_presses[s], seat_late[s] += o.seat_late[s];
    }
    tick_ms.insert(tick_ms.end(), o.tick_ms.begin(), o.tick_ms.end());
    worst_stretch_ms = std::max(worst_stretch_ms, o.worst_stretch_ms);
  }
};

double worst_stretch(const std::vector<float>& ms) {
  if (ms.empty()) return 0;
  const std::size_t n = std::min<std::size_t>(kStretch, ms.size());
  double sum = 0, worst = 0;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    sum += ms[i];
    if (i >= n) sum -= ms[i - n];
    if (i + 1 >= n) worst = std::max(worst, sum / static_cast<double>(n));
  }
  return worst;
}

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Whose keys wait in the keyboard queue, in order, and whether each has waited a frame behind
// another: only the players press in a duel.
struct QueuedKey {
  int owner;
  bool waited;
};
using QueueOwners = std::deque<QueuedKey>;

// A computer player whose time at the screen is counted.
class TimedPlayer final : public KeySource {
 public:
  TimedPlayer(int player, Skill skill, std::uint64_t seed, const std::vector<LevelRecord>& rows,
              SideFigures& figures, QueueOwners& queue)
      : player_(player), source_(player, skill, seed, rows), figures_(figures), queue_(queue) {}
  void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                     std::vector<KeyString>& presses) override {
    const std::size_t before = presses.size();
    const double start = thread_seconds();
    source_.at_tick_start(tick, screen, presses);
    const double s = thread_seconds() - start;
    queue_.insert(queue_.end(), presses.size() - before, QueuedKey{player_, false});
    // Every tick of a round, the first (which reads the whole field) included.
    if (source_.player().following()) figures_.tick_ms.push_back(static_cast<float>(1000 * s));
  }

 private:
  int player_;
  ComputerKeySource source_;
  SideFigures& figures_;
  QueueOwners& queue_;
};

// Watches the game's own state at every tick start, after the players.
class Referee final : public KeySource {
 public:
  Referee(const Worms& worms, const Lives& lives, std::array<SideFigures*, 2> seats,
          QueueOwners& queue)
      : worms_(worms), lives_(lives), seats_(seats), queue_(queue), last_lives_(lives) {}

  void at_tick_start(std::int64_t, const VideoMemory& screen, std::vector<KeyString>&) override {
    const bool moved =
        worms_.worm1.x != last_worms_.worm1.x || worms_.worm1.y != last_worms_.worm1.y ||
        worms_.worm2.x != last_worms_.worm2.x || worms_.worm2.y != last_worms_.worm2.y;
    const float lost[2] = {last_lives_.lives1 - lives_.lives1, last_lives_.lives2 - lives_.lives2};
    if (lost[0] > 0 || lost[1] > 0) {
      for (std::size_t k = 0; k < 2; ++k) {
        SideFigures& f = *seats_[k];
        ++f.rounds;
        ++f.seat_rounds[k];
        if (lost[k] <= 0) continue;
        ++f.crashes;
        ++f.seat_crashes[k];
        if (!last_.has_value()) continue;
        // The frame read the other player's key: no press of this one could have been read.
        if (last_->key_owner == static_cast<int>(2 - k)) {
          ++f.behind;
          ++f.seat_behind[k];
        } else if (avoidable(k)) {
          ++f.avoidable;
        }
      }
    }
    last_lives_ = lives_;
    Worms now = worms_;
    if (!moved) {
      // Between rounds the waits read every key.
      queue_.clear();
      last_.reset();
    } else {
      // A frame of the round reads one key in this tick.
      Snapshot s{{}, now, queue_.empty() ? 0 : queue_.front().owner};
      if (!queue_.empty()) {
        const QueuedKey read = queue_.front();
        queue_.pop_front();
        const auto seat = static_cast<std::size_t>(read.owner - 1);
        ++seats_[seat]->seat_presses[seat];
        seats_[seat]->seat_late[seat] += read.waited;
        for (QueuedKey& k : queue_) k.waited |= k.owner != read.owner;
      }
      std::memcpy(s.screen.data(), screen.graphics(), s.screen.size());
      last_ = std::move(s);
    }
    last_worms_ = now;
  }

 private:
  struct Snapshot {
    std::array<std::uint8_t, 64000> screen;
    Worms worms;
    int key_owner;  // whose key the frame of this tick reads: 1, 2 or 0 for none
  };

  // Worm k + 1 crashed in the frame after the last snapshot: whether one of the three keys
  // it could have had read in that frame would have kept it alive 10 frames more, on the
  // field as it stood then.
  bool avoidable(std::size_t k) {
    const WormState& from = k == 0 ? last_->worms.worm1 : last_->worms.worm2;
    players::Field field;
    field.load(last_->screen.data());
    const players::Head head{static_cast<int>(from.x), static_cast<int>(from.y),
                             static_cast<int>(from.heading)};
    players::SkillSettings search = players::settings_of(Skill::hard);
    search.depth = 11;
    search.opponent_depth = 0;
    search.careful = false;
    search.field_radius = 1;
    search.node_budget = 2'000'000;
    const auto scores = planner_.score(field, head, {}, search);
    return std::any_of(scores.begin(), scores.end(), [&](const players::ChoiceScore& s) {
      return s.possible && s.careless_survival >= search.depth;
    });
  }

  const Worms& worms_;
  const Lives& lives_;
  std::array<SideFigures*, 2> seats_;
  QueueOwners& queue_;
  Lives last_lives_;
  Worms last_worms_;
  std::optional<Snapshot> last_;
  players::Planner planner_;
};

struct Match {
  std::size_t pairing;
  Side a, b;  // a plays player 1 when a_first
  bool a_first;
  std::size_t level;
  std::int32_t start;
};

struct Result {
  SideFigures a, b;
};

Result play(const Match& m, const std::vector<LevelRecord>& rows,
            const std::filesystem::path& dir) {
  Result r;
  SideFigures& p1 = m.a_first ? r.a : r.b;
  SideFigures& p2 = m.a_first ? r.b : r.a;
  const Side& side1 = m.a_first ? m.a : m.b;
  const Side& side2 = m.a_first ? m.b : m.a;
  virt::VirtualOptions options;
  options.start_hundredths = m.start;
  options.max_ticks = 2'000'000;
  virt::VirtualMachine vm(options);
  vm->set_directory(dir);
  Worms worms;
  Lives lives;
  const auto seed = static_cast<std::uint64_t>(m.start);
  QueueOwners queue;
  std::vector<std::unique_ptr<TimedPlayer>> players;
  if (side1.skill)
    players.push_back(std::make_unique<TimedPlayer>(1, *side1.skill, seed, rows, p1, queue));
  if (side2.skill)
    players.push_back(std::make_unique<TimedPlayer>(2, *side2.skill, seed, rows, p2, queue));
  Referee referee(worms, lives, {&p1, &p2}, queue);
  for (auto& p : players) vm.host().add_source(*p);
  vm.host().add_source(referee);
  try {
    vm->screen().set_graphics_mode();
    play_match(vm.machine(), worms, lives, rows[m.level]);
    // The crash that ended the match is seen at the next tick start.
    vm->clock().clock_seconds();
    vm->clock().idle();
    vm->clock().clock_seconds();
  } catch (const ProgramEnd&) {
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "quorvex-duel: level %zu: %s\n", m.level + 1, e.message.c_str());
  }
  p1.matches = p2.matches = 1;
  p1.seat_matches[0] = p2.seat_matches[1] = 1;
  p1.wins = p1.seat_wins[0] = lives.lives1 > 0 && lives.lives2 == 0;
  p2.wins = p2.seat_wins[1] = lives.lives2 > 0 && lives.lives1 == 0;
  for (SideFigures* f : {&p1, &p2}) f->worst_stretch_ms = worst_stretch(f->tick_ms);
  return r;
}

double percent(long part, long whole) { return whole ? 100.0 * part / whole : 0; }

double median(std::vector<float> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

// A scratch directory for the painted levels, removed with them.
struct ScratchData {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quorvex-duel-" + std::to_string(::getpid()));
  ScratchData() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    testing::write_hard_level_data(path);
  }
  ~ScratchData() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace
}  // namespace quorvex

int main(int argc, char** argv) {
  using namespace quorvex;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::optional<std::filesystem::path> given;
  if (args.size() >= 2 && args[0] == "--levels") {
    given = std::filesystem::path(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() > 2) {
    std::fprintf(stderr, "usage: quorvex-duel [--levels DATA_DIR] [MATCHES_PER_LEVEL [THREADS]]\n");
    return 2;
  }
  const int per_level = args.size() > 0 ? std::atoi(std::string(args[0]).c_str()) : 8;
  const int threads = args.size() > 1 ? std::max(1, std::atoi(std::string(args[1]).c_str())) : 2;
  std::optional<ScratchData> painted;
  if (!given) painted.emplace();
  const std::filesystem::path dir = given ? *given : painted->path;
  const std::vector<LevelRecord> rows = level_rows(dir);
  if (rows.empty() || per_level < 1) {
    std::fprintf(stderr, "quorvex-duel: no levels in %s/quorvex.lev\n", dir.c_str());
    return 1;
  }
  const Side hard{Skill::hard}, normal{Skill::normal}, easy{Skill::easy}, still{};
  const std::pair<Side, Side> pairings[] = {{hard, normal}, {normal, easy}, {hard, still}};
  std::vector<Match> matches;
  for (std::size_t p = 0; p < std::size(pairings); ++p) {
    for (std::size_t level = 0; level < rows.size(); ++level) {
      for (int i = 0; i < per_level; ++i) {
        // Start times spread over the day, a different one for every match.
        const auto n = static_cast<std::int32_t>(matches.size());
        matches.push_back({p, pairings[p].first, pairings[p].second, i % 2 == 0, level,
                           (n * 7919 * 37 + 3 * 360000) % 8640000});
      }
    }
  }
  std::vector<Result> results(matches.size());
  std::atomic<std::size_t> next{0};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < matches.size();) results[i] = play(matches[i], rows, dir);
    });
  }
  for (auto& t : pool) t.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  bool met = true;
  std::array<SideFigures, 3> by_skill{};
  for (std::size_t p = 0; p < std::size(pairings); ++p) {
    SideFigures a, b;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      if (matches[i].pairing != p) continue;
      a.add(results[i].a);
      b.add(results[i].b);
    }
    const auto& [first, second] = pairings[p];
    std::string by_level;
    for (std::size_t level = 0; level < rows.size(); ++level) {
      std::array<long, 2> lost{};
      for (std::size_t i = 0; i < matches.size(); ++i) {
        if (matches[i].pairing != p || matches[i].level != level) continue;
        for (std::size_t seat = 0; seat < 2; ++seat) lost[seat] += results[i].a.seat_crashes[seat];
      }
      by_level += " " + rows[level].title + " " + std::to_string(lost[0]) + "+" +
                  std::to_string(lost[1]) + ",";
    }
    by_level.pop_back();
    if (first.skill) by_skill[static_cast<std::size_t>(*first.skill)].add(a);
    if (second.skill) by_skill[static_cast<std::size_t>(*second.skill)].add(b);
    const double rate = percent(a.wins, a.matches);
    const double seat1 = percent(a.seat_wins[0], a.seat_matches[0]);
    const double seat2 = percent(a.seat_wins[1], a.seat_matches[1]);
    std::printf(
        "%-6s over %-6s: won %ld of %ld matches (%.1f%%), lost %ld, drawn %ld; as player 1 "
        "%ld of %ld (%.1f%%), as player 2 %ld of %ld (%.1f%%); rounds lost %ld of %ld (as "
        "player 1 %ld, as player 2 %ld)\n",
        first.name().c_str(), second.name().c_str(), a.wins, a.matches, rate, b.wins,
        a.matches - a.wins - b.wins, a.seat_wins[0], a.seat_matches[0], seat1, a.seat_wins[1],
        a.seat_matches[1], seat2, a.crashes, a.rounds, a.seat_crashes[0], a.seat_crashes[1]);
    std::printf("  %s's rounds lost by level, as player 1 + as player 2:%s\n", first.name().c_str(),
                by_level.c_str());
    if (second == still) {
      const bool ok = b.wins == 0 && a.matches - a.wins == 0;
      std::printf("  target: hard never loses a match to a still player: %s\n", verdict(ok));
      met &= ok;
    } else if (first == hard) {
      const bool ok = rate >= 95 && seat1 >= 90 && seat2 >= 90;
      std::printf("  target: at least 95%% of matches, 90%% from each seat: %s\n", verdict(ok));
      met &= ok;
    } else {
      const bool ok = rate >= 85;
      std::printf("  target: at least 85%% of matches: %s\n", verdict(ok));
      met &= ok;
    }
  }
  for (Skill s : {Skill::easy, Skill::normal, Skill::hard}) {
    const SideFigures& f = by_skill[static_cast<std::size_t>(s)];
    std::printf(
        "%-6s: %ld rounds, crashed in %ld (as player 1 %ld of %ld, as player 2 %ld of %ld): "
        "avoidably in %ld (%.2f%% of rounds), behind the other's key in %ld (as player 1 %ld, as "
        "player 2 %ld); its presses read a frame or more late, behind the other's: as player 1 "
        "%ld of %ld, as player 2 %ld of %ld; a tick %.3f ms median, %.3f ms over its worst "
        "%d-tick stretch, over %zu ticks\n",
        std::string(players::skill_name(s)).c_str(), f.rounds, f.crashes, f.seat_crashes[0],
        f.seat_rounds[0], f.seat_crashes[1], f.seat_rounds[1], f.avoidable,
        percent(f.avoidable, f.rounds), f.behind, f.seat_behind[0], f.seat_behind[1],
        f.seat_late[0], f.seat_presses[0], f.seat_late[1], f.seat_presses[1], median(f.tick_ms),
        f.worst_stretch_ms, kStretch, f.tick_ms.size());
    if (s == Skill::hard) {
      const bool ok = f.worst_stretch_ms < 1;
      std::printf("  target: hard under 1 ms a tick over its worst stretch: %s\n", verdict(ok));
      met &= ok;
    }
  }
  std::printf("%zu matches over %zu levels in %.1f s on %d threads (%u cores)\n", matches.size(),
              rows.size(), elapsed, threads, std::thread::hardware_concurrency());
  return met ? 0 : 1;
}
