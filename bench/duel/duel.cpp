// quorvex-duel: computer players against each other on the virtual machine, over every level
// of a data directory: how often each skill beats the one below it, how often a skill crashes
// where a free turn would have saved it, and what its look at the screen costs a tick.
//
// usage: quorvex-duel DATA_DIR [MATCHES_PER_LEVEL [THREADS]]   (default 10 and 4)
//
// Every match is played by the game's own play_match on its own virtual machine, the players
// pressing keys at tick starts as in any run; the start time of day differs from match to
// match (it seeds the players), and the skills change seats every other match. The referee
// beside them reads the worms, which no player can: after a crash it searches, with the
// game's rules, the field as it stood before the crash frame for a choice of key in that frame
// (a turn either way, or none) that would have lived 10 frames more.
// Exit status 0 when the goals are met: each skill wins at least 70% of its matches against
// the one below it, hard's avoidable crashes are under 2% of its rounds and its mean time a
// tick under 1 ms.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/common/level_rows.h"
#include "hosts/virtual/virtual_host.h"
#include "match/match.h"
#include "platform/fatal_error.h"
#include "players/planner.h"
#include "players/seats.h"

namespace quorvex {
namespace {

using players::Skill;

struct SkillFigures {
  long matches = 0, wins = 0, rounds = 0, crashes = 0, avoidable = 0, behind = 0;
  long ticks = 0;
  double seconds = 0, worst = 0;
  void add(const SkillFigures& o) {
    matches += o.matches, wins += o.wins, rounds += o.rounds, crashes += o.crashes;
    avoidable += o.avoidable, behind += o.behind, ticks += o.ticks, seconds += o.seconds;
    worst = std::max(worst, o.worst);
  }
};

// Whose keys wait in the keyboard queue, in order: only the players press in a duel.
using QueueOwners = std::deque<int>;

// A computer player whose time at the screen is counted.
class TimedPlayer final : public KeySource {
 public:
  TimedPlayer(int player, Skill skill, std::uint64_t seed, const std::vector<LevelRecord>& rows,
              SkillFigures& figures, QueueOwners& queue)
      : player_(player), source_(player, skill, seed, rows), figures_(figures), queue_(queue) {}
  void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                     std::vector<KeyString>& presses) override {
    const std::size_t before = presses.size();
    const auto start = std::chrono::steady_clock::now();
    source_.at_tick_start(tick, screen, presses);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    queue_.insert(queue_.end(), presses.size() - before, player_);
    // Every tick of a round, the first (which reads the whole field) included.
    if (!source_.player().following()) return;
    ++figures_.ticks;
    figures_.seconds += s;
    figures_.worst = std::max(figures_.worst, s);
  }

 private:
  int player_;
  ComputerKeySource source_;
  SkillFigures& figures_;
  QueueOwners& queue_;
};

// Watches the game's own state at every tick start, after the players.
class Referee final : public KeySource {
 public:
  Referee(const Worms& worms, const Lives& lives, std::array<SkillFigures*, 2> seats,
          QueueOwners& queue)
      : worms_(worms), lives_(lives), seats_(seats), queue_(queue), last_lives_(lives) {}

  void at_tick_start(std::int64_t, const VideoMemory& screen, std::vector<KeyString>&) override {
    const bool moved =
        worms_.worm1.x != last_worms_.worm1.x || worms_.worm1.y != last_worms_.worm1.y ||
        worms_.worm2.x != last_worms_.worm2.x || worms_.worm2.y != last_worms_.worm2.y;
    const float lost[2] = {last_lives_.lives1 - lives_.lives1, last_lives_.lives2 - lives_.lives2};
    if (lost[0] > 0 || lost[1] > 0) {
      for (std::size_t k = 0; k < 2; ++k) {
        SkillFigures& f = *seats_[k];
        ++f.rounds;
        if (lost[k] <= 0) continue;
        ++f.crashes;
        if (!last_.has_value()) continue;
        // The frame read the other player's key: no press of this one could have been read.
        if (last_->key_owner == static_cast<int>(2 - k)) {
          ++f.behind;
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
      Snapshot s{{}, now, queue_.empty() ? 0 : queue_.front()};
      if (!queue_.empty()) queue_.pop_front();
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
  std::array<SkillFigures*, 2> seats_;
  QueueOwners& queue_;
  Lives last_lives_;
  Worms last_worms_;
  std::optional<Snapshot> last_;
  players::Planner planner_;
};

struct Match {
  Skill a, b;  // a plays player 1 when a_first
  bool a_first;
  std::size_t level;
  std::int32_t start;
};

struct Result {
  SkillFigures a, b;
};

Result play(const Match& m, const std::vector<LevelRecord>& rows,
            const std::filesystem::path& dir) {
  Result r;
  SkillFigures& p1 = m.a_first ? r.a : r.b;
  SkillFigures& p2 = m.a_first ? r.b : r.a;
  virt::VirtualOptions options;
  options.start_hundredths = m.start;
  options.max_ticks = 2'000'000;
  virt::VirtualMachine vm(options);
  vm->set_directory(dir);
  Worms worms;
  Lives lives;
  const auto seed = static_cast<std::uint64_t>(m.start);
  QueueOwners queue;
  TimedPlayer one(1, m.a_first ? m.a : m.b, seed, rows, p1, queue);
  TimedPlayer two(2, m.a_first ? m.b : m.a, seed, rows, p2, queue);
  Referee referee(worms, lives, {&p1, &p2}, queue);
  vm.host().add_source(one);
  vm.host().add_source(two);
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
  p1.wins = lives.lives1 > 0 && lives.lives2 == 0;
  p2.wins = lives.lives2 > 0 && lives.lives1 == 0;
  return r;
}

}  // namespace
}  // namespace quorvex

int main(int argc, char** argv) {
  using namespace quorvex;
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: quorvex-duel DATA_DIR [MATCHES_PER_LEVEL [THREADS]]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int per_level = argc > 2 ? std::atoi(argv[2]) : 10;
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
  const std::vector<LevelRecord> rows = level_rows(dir);
  if (rows.empty() || per_level < 1) {
    std::fprintf(stderr, "quorvex-duel: no levels in %s/quorvex.lev\n", dir.c_str());
    return 1;
  }
  const std::pair<Skill, Skill> pairings[] = {{Skill::hard, Skill::normal},
                                              {Skill::normal, Skill::easy}};
  std::vector<Match> matches;
  for (const auto& [a, b] : pairings) {
    for (std::size_t level = 0; level < rows.size(); ++level) {
      for (int i = 0; i < per_level; ++i) {
        // Start times spread over the day, a different one for every match.
        const auto n = static_cast<std::int32_t>(matches.size());
        matches.push_back({a, b, i % 2 == 0, level, (n * 7919 * 37 + 3 * 360000) % 8640000});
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
  std::array<SkillFigures, 3> by_skill{};
  for (std::size_t p = 0; p < 2; ++p) {
    SkillFigures a, b;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      if (matches[i].a != pairings[p].first || matches[i].b != pairings[p].second) continue;
      a.add(results[i].a);
      b.add(results[i].b);
    }
    by_skill[static_cast<std::size_t>(pairings[p].first)].add(a);
    by_skill[static_cast<std::size_t>(pairings[p].second)].add(b);
    const double rate = a.matches ? 100.0 * a.wins / a.matches : 0;
    std::printf("%-6s over %-6s: won %ld of %ld matches (%.1f%%), lost %ld, drawn %ld\n",
                std::string(players::skill_name(pairings[p].first)).c_str(),
                std::string(players::skill_name(pairings[p].second)).c_str(), a.wins, a.matches,
                rate, b.wins, a.matches - a.wins - b.wins);
    met &= rate >= 70;
  }
  for (Skill s : {Skill::easy, Skill::normal, Skill::hard}) {
    const SkillFigures& f = by_skill[static_cast<std::size_t>(s)];
    const double share = f.rounds ? 100.0 * f.avoidable / f.rounds : 0;
    const double mean_ms = f.ticks ? 1000 * f.seconds / static_cast<double>(f.ticks) : 0;
    std::printf(
        "%-6s: %ld rounds, crashed in %ld: avoidably in %ld (%.2f%% of rounds), behind the "
        "other's key in %ld; %.3f ms a tick on average, %.2f ms at most, over %ld ticks\n",
        std::string(players::skill_name(s)).c_str(), f.rounds, f.crashes, f.avoidable, share,
        f.behind, mean_ms, 1000 * f.worst, f.ticks);
    if (s == Skill::hard) met &= share < 2 && mean_ms < 1;
  }
  std::printf("%zu matches over %zu levels in %.1f s on %d threads (%u cores)\n", matches.size(),
              rows.size(), elapsed, threads, std::thread::hardware_concurrency());
  return met ? 0 : 1;
}
