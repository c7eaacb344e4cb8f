#include "match/match.h"

#include "match/text_boxes.h"
#include "pictures/melt.h"
#include "pictures/picture_loader.h"
#include "platform/machine.h"
#include "platform/waits.h"

namespace quorvex {

namespace {

// The crash box: rows 10 to 12 from column 10, its message between a space on either side
// inside the frame.
constexpr TextBox crash_box{10, 10, 19};
// The game-over box: rows 14 to 17, below the crash box, which stays on the screen.
constexpr TextBox game_over_box = main_menu_box;
constexpr int game_over_text_column = 16;

void print_crash_box(Machine& m, const char* message) {
  print_box(m.text(), crash_box, 1);
  m.text().locate(crash_box.row + 1, crash_box.column + 2);
  m.text().print_line(message);
}

// The game-over box with its texts, then its 1-second wait.
void end_match(Machine& m, const match_texts::WinnerLine& winner) {
  print_box(m.text(), game_over_box, 2);
  m.text().locate(game_over_box.row + 1, game_over_text_column);
  m.text().print_line(match_texts::game_over);
  m.text().locate(game_over_box.row + 2, winner.column);
  m.text().print_line(winner.text);
  draining_wait(m, 1);
}

}  // namespace

void start_round(Machine& m, Worms& worms, const LevelRecord& level) {
  m.screen().clear_screen();
  m.screen().set_graphics_mode();
  load_picture(m, level.picture_name);
  place_worms(worms, level);
}

void play_match(Machine& m, Worms& worms, Lives& lives, const LevelRecord& level,
                RoundInPlay* in_play) {
  for (;;) {
    // Whatever the screen shows melts away: the menus before the first round, the last crash
    // scene before the others. The keys it reads are thrown away; keys pressed from here on
    // stay queued for the round's first frames.
    melt(m, 250, 0);
    start_round(m, worms, level);
    const RoundOutcome outcome = play_frames(m, worms, in_play);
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
