#pragma once
// Levels that are hard on a computer player, painted here: narrow corridors, a comb of
// dead-end pockets, two spirals, a grid of blocks with lanes just wide enough to turn into, a
// field of dots, an open field to hold them against, and grids of square blocks of three
// sizes with lanes a little narrower than the blocks, each its own half turn so that the
// seats play the same level. The duel bench plays over them and the players' tests read
// their pictures; the game's shipped table never holds them.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "fixture_data.h"

namespace quorvex::testing {

inline constexpr std::uint8_t hard_wall_colour = 15;

struct HardLevel {
  FixtureLevel row;                  // its picture's name, the starts and the trail colours
  std::vector<std::uint8_t> pixels;  // 320 x 200 colour indices, 0 free
};

std::vector<HardLevel> hard_levels();
// Of those, the grids of square blocks with lanes a little narrower than the blocks.
std::vector<HardLevel> block_grids();

// The fixture data with these levels as its level table, their pictures beside it.
void write_hard_level_data(const std::filesystem::path& dir,
                           const std::vector<HardLevel>& levels = hard_levels());

}  // namespace quorvex::testing
