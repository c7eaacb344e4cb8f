#pragma once
// A match: rounds on one level until a player has lost the last of three lives.

#include "match/level_record.h"
#include "match/worm.h"

namespace quorvex {

class Machine;

// Both players' remaining lives. The title screen sets both to 3; a match only counts down.
struct Lives {
  float lives1 = 3;
  float lives2 = 3;
};

// What a match shows in its boxes.
namespace match_texts {
inline constexpr const char* both_die = "Both Players Die!";
inline constexpr const char* player1_crashed = "PLAYER 1 CRASHED!";
inline constexpr const char* player2_crashed = "PLAYER 2 CRASHED!";
inline constexpr const char* game_over = "GAME OVER";
inline constexpr const char* player1_wins = "Player 1 Wins";
inline constexpr const char* player2_wins = "Player 2 Wins";
// Both players lost their last life in the same crash: nobody is named.
inline constexpr const char* draw = "Nobody Wins";
}  // namespace match_texts

// Rounds of the level, each on a fresh copy of its picture, until lives1 or lives2 is 0.
// Returns with the crash box and the game-over box on the screen.
void play_match(Machine& machine, Worms& worms, Lives& lives, const LevelRecord& level);

}  // namespace quorvex
