#pragma once

#include <array>
#include <string_view>

namespace quorvex {

class Machine;
struct RoundInPlay;

// The program, from start-up to its end: the start-up text, the loading picture while the
// level table is read, the maker's logo, then the title and its menus until "Quit Quorvex"
// leads to the closing sequence, which ends the program.
void run_game(Machine& machine);
// The same program, with each round's worms held in `in_play` while its frames go on: for a
// host that shows a network game's round ahead of the game.
void run_game_watched(Machine& machine, RoundInPlay& in_play);

// The three lines on the text screen at start-up: the game and its version, both players'
// keys, and what happens next.
extern const std::array<std::string_view, 3> startup_lines;

// The main menu's items, top to bottom.
extern const std::array<std::string_view, 3> menu_items;

}  // namespace quorvex
