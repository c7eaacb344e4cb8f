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
// The winner's line of the game-over box and the column it starts in: "Player 1 Wins" stands
// one column left of "Player 2 Wins".
struct WinnerLine {
  const char* text;
  int column;
};
inline constexpr WinnerLine player1_wins{"Player 1 Wins", 13};
inline constexpr WinnerLine player2_wins{"Player 2 Wins", 14};
// Both players lost their last life in the same crash: nobody is named, in a line centred on
// the box's middle column, 20, as "GAME OVER" is.
inline constexpr WinnerLine draw{"Nobody Wins", 15};
}  // namespace match_texts

// A round's start up to its first frame: the graphics screen cleared, a fresh copy of the
// level's picture, the worms on their starts with their steps.
void start_round(Machine& machine, Worms& worms, const LevelRecord& level);

// Rounds of the level, each on a fresh copy of its picture, until lives1 or lives2 is 0.
// Returns with the crash box and the game-over box on the screen. `in_play`, when given,
// holds the worms while a round's frames go on.
void play_match(Machine& machine, Worms& worms, Lives& lives, const LevelRecord& level,
                RoundInPlay* in_play = nullptr);

}  // namespace quorvex
