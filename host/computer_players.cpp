/*
 * Prepares what computer players need before a run: the level rows, read with the game's own
 * parser, and a key source for each computer seat. Every source is given the same rows and seed.
 */
#include "host/computer_players.h"

#include "flow/level_table.h"
#include "platform/byte_source.h"
#include "platform/fatal_error.h"

namespace quorvex {

std::vector<LevelRecord> level_rows(const std::filesystem::path& dir) {
  try {
    ByteSource file(open_for_reading(dir, "quorvex.lev"));
    ItemReader items(file);
    LevelTable table = parse_level_table(items, {});
    std::vector<LevelRecord> rows;
    // Row 0 is left out, so level 1 lands at index 0; an N of 3.5 gives rows 1 to 3.
    for (std::size_t i = 1; i <= table.used_rows(); ++i) rows.push_back(table.rows[i]);
    return rows;
  } catch (const RuntimeError&) {
    return {};
  }
}

std::vector<std::unique_ptr<ComputerKeySource>> computer_players(
    const players::ComputerSeats& seats, std::int32_t start_hundredths,
    const std::vector<LevelRecord>& levels) {
  std::vector<std::unique_ptr<ComputerKeySource>> sources;
  for (int player = 1; player <= 2; ++player) {
    // Players count from 1, seats from 0.
    const auto seat = static_cast<std::size_t>(player - 1);
    if (!seats.plays[seat]) continue;
    sources.push_back(std::make_unique<ComputerKeySource>(
        player, seats.skill[seat], static_cast<std::uint64_t>(start_hundredths), levels));
  }
  return sources;
}

}  // namespace quorvex
