#include "match/match.h"

#include <cstring>
#include <string>

#include "match/text_boxes.h"
#include "pictures/melt.h"
#include "pictures/picture_loader.h"
#include "platform/machine.h"
#include "platform/waits.h"

namespace quorvex {

namespace {

// The crash box's frame holds one space, the 17-character message and one space.
constexpr int crash_box_row = 10, crash_box_column = 10, crash_box_inside = 19;
// The game-over box stands on the main menu's rows, below the crash box.
constexpr int game_over_row = 14, game_over_column = 12, game_over_inside = 15;
constexpr int game_over_text_column = 16;

// The crash box: rows 10 to 12 from column 10, the message inside its frame.
void print_crash_box(Machine& m, const char* message) {
  constexpr int row = crash_box_row, column = crash_box_column;
  const std::string side(1, static_cast<char>(219));
  m.text().locate(row, column);
  m.text().print_line(box_top(crash_box_inside));
  m.text().locate(row + 1, column);
  m.text().print_line(side + ' ' + message + ' ' + side);
  m.text().locate(row + 2, column);
  m.text().print_line(box_bottom(crash_box_inside));
}

// The column of the winner's line: "Player 1 Wins" stands one column left of "Player 2 Wins".
// Our own line for a draw is centred on the box's middle column, 20, as "GAME OVER" is.
int winner_column(const char* winner) {
  if (std::strcmp(winner, match_texts::player1_wins) == 0) return 13;
  if (std::strcmp(winner, match_texts::player2_wins) == 0) return 14;
  const int middle = game_over_column + (game_over_inside + 2) / 2;
  return middle - static_cast<int>(std::strlen(winner) / 2);
}

// The game-over box below the crash box, on the main menu box's rows, then its 1-second wait.
void end_match(Machine& m, const char* winner) {
  const int top = game_over_row, column = game_over_column;
  m.text().locate(top, column);
  m.text().print_line(box_top(game_over_inside));
  for (int i = 1; i <= 2; ++i) {
    m.text().locate(top + i, column);
    m.text().print_line(box_side(game_over_inside));
  }
  m.text().locate(top + 3, column);
  m.text().print_line(box_bottom(game_over_inside));
  m.text().locate(top + 1, game_over_text_column);
  m.text().print_line(match_texts::game_over);
  m.text().locate(top + 2, winner_column(winner));
  m.text().print_line(winner);
  draining_wait(m, 1);
}

}  // namespace

void play_match(Machine& m, Worms& worms, Lives& lives, const LevelRecord& level) {
  for (;;) {
    // Whatever the screen shows melts away: the menus before the first round, the last crash
    // scene before the others. The keys it reads are thrown away; keys pressed from here on
    // stay queued for the round's first frames.
    melt(m, 250, 0);
    m.screen().clear_screen();
    m.screen().set_graphics_mode();
    load_picture(m, level.picture_name);
    const RoundOutcome outcome = play_round(m, worms, level);
    m.text().set_text_colour(255);
    switch (outcome) {
      case RoundOutcome::both_crashed:
        worms.worm1.crashed = false;
        worms.worm2.crashed = false;
        print_crash_box(m, match_texts::both_die);
        lives.lives1 = lives.lives1 - 1;
        lives.lives2 = lives.lives2 - 1;
        draining_wait(m, 2);
        if (lives.lives1 == 0 && lives.lives2 == 0) return end_match(m, match_texts::draw);
        if (lives.lives1 == 0) return end_match(m, match_texts::player2_wins);
        if (lives.lives2 == 0) return end_match(m, match_texts::player1_wins);
        break;
      case RoundOutcome::player1_crashed:
        worms.worm1.crashed = false;
        print_crash_box(m, match_texts::player1_crashed);
        lives.lives1 = lives.lives1 - 1;
        draining_wait(m, 1.5f);
        if (lives.lives1 == 0) return end_match(m, match_texts::player2_wins);
        break;
      case RoundOutcome::player2_crashed:
        worms.worm2.crashed = false;
        print_crash_box(m, match_texts::player2_crashed);
        lives.lives2 = lives.lives2 - 1;
        draining_wait(m, 1.5f);
        if (lives.lives2 == 0) return end_match(m, match_texts::player1_wins);
        break;
    }
  }
}

}  // namespace quorvex
