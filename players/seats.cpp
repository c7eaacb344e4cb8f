#include "players/seats.h"

#include "match/worm.h"

namespace quorvex {

namespace players {

std::string person_key(const ComputerSeats& seats, const std::string& entry) {
  if (!seats.plays[0] && !seats.plays[1]) return entry;
  const KeyString key = upper_case(entry);
  for (int player = 1; player <= 2; ++player) {
    for (int direction : {-1, 1}) {
      if (key != turn_key(player, direction)) continue;
      if (!seats.plays[static_cast<std::size_t>(player - 1)]) return entry;
      // The computer's worm is the computer's: the key becomes the person's own, or, with
      // no worm left to the person, a key that turns nothing.
      if (seats.plays[0] && seats.plays[1]) return {};
      return turn_key(3 - player, direction);
    }
  }
  return entry;
}

}  // namespace players

std::vector<std::unique_ptr<ComputerKeySource>> computer_players(
    const players::ComputerSeats& seats, std::int32_t start_hundredths,
    const std::vector<LevelRecord>& levels) {
  std::vector<std::unique_ptr<ComputerKeySource>> sources;
  for (int player = 1; player <= 2; ++player) {
    const auto seat = static_cast<std::size_t>(player - 1);
    if (!seats.plays[seat]) continue;
    sources.push_back(std::make_unique<ComputerKeySource>(
        player, seats.skill[seat], static_cast<std::uint64_t>(start_hundredths), levels));
  }
  return sources;
}

}  // namespace quorvex
