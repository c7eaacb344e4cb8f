#pragma once
// Computer players as a host composes them: the seats the computer plays and how well, what a
// person's keys become beside it, and sources of key presses that watch the screen, seeded
// from the run's start time and handed the level table the game reads.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/tick_input.h"
#include "match/level_record.h"
#include "players/computer_player.h"
#include "players/skill.h"

namespace quorvex {

namespace players {

// The seats the computer plays, and how well it plays each.
struct ComputerSeats {
  std::array<bool, 2> plays{};
  std::array<Skill, 2> skill{Skill::normal, Skill::normal};
};

// The queue entry a person's key press becomes when the computer plays: with one seat the
// computer's, the turn keys of both players turn the person's worm, so that either hand may
// play; with both, turn keys queue nothing (they still count as a key going down). Any other
// entry stays as it is.
std::string person_key(const ComputerSeats& seats, const std::string& entry);

}  // namespace players

class ComputerKeySource final : public KeySource {
 public:
  ComputerKeySource(int player, players::Skill skill, std::uint64_t seed,
                    const std::vector<LevelRecord>& levels)
      : player_(player, skill, seed, levels) {}
  void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                     std::vector<KeyString>& presses) override {
    player_.at_tick_start(tick, screen, presses);
  }
  bool needs_ticks(const VideoMemory& screen) const override { return player_.needs_ticks(screen); }
  const players::ComputerPlayer& player() const { return player_; }

 private:
  players::ComputerPlayer player_;
};

// One source for each seat the computer plays, player 1's first. Their random numbers come
// from the start time (hundredths since midnight), so a run started at the same time with
// the same keys plays the same game.
std::vector<std::unique_ptr<ComputerKeySource>> computer_players(
    const players::ComputerSeats& seats, std::int32_t start_hundredths,
    const std::vector<LevelRecord>& levels);

}  // namespace quorvex
