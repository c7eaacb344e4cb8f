#pragma once
// The game's levels: each one's picture and its row of the level table.

#include <string>
#include <vector>

#include "gif/gif_writer.h"
#include "match/level_record.h"

namespace quorvex::art {

// Palette entries every level picture uses the same way.
constexpr int field_colour = 0;      // the open field: the only colour a worm may enter
constexpr int player1_trail = 250;   // yellow
constexpr int player2_trail = 251;   // pink
constexpr int message_colour = 255;  // the crash and game-over boxes

// The rows of the level table, in menu order.
std::vector<LevelRecord> level_records();
// Level number (1 to the number of rows) painted.
GifImage level_picture(std::size_t number);
// The level table file: N, then two lines a level, CR LF line ends.
std::string level_table_text();

}  // namespace quorvex::art
