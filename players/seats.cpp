#include "players/seats.h"

namespace quorvex {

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
