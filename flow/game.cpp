/*
 * Runs the program from the start-up text through an endless loop of title and menus. The main
 * menu leads to the instructions, to the level menu and a match, or to leave_game, the loop's
 * regular way out. Returning from any of the others brings the title back. The level table is read
 * once, before the first menu, and both menus redraw their items after every key.
 */
#include "flow/game.h"

#include <string>

#include "flow/leaving.h"
#include "flow/level_table.h"
#include "flow/menu_layout.h"
#include "match/match.h"
#include "pictures/melt.h"
#include "pictures/picture_loader.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/waits.h"

namespace quorvex {

const std::array<std::string_view, 3> startup_lines = {
    "Quorvex " QUORVEX_VERSION ", a worm duel for two players at one keyboard",
    "Player 1 turns with A and D, player 2 with the Left and Right arrow keys",
    "Loading...",
};

const std::array<std::string_view, 3> menu_items = {"Play Quorvex!", "Instructions",
                                                    "Quit Quorvex"};

namespace {

constexpr char enter = 13;
constexpr char esc = 27;
// The arrow keys' scan codes, after the character 0 of a key without a character of its own.
const KeyString up = extended_key('H');
// 'P' is character 80, the Down key's scan code, as 'H' is 72 for Up.
const KeyString down = extended_key('P');

// Holds what outlasts a single menu: the level table, the lives and the worms.
class Game {
 public:
  explicit Game(Machine& m, RoundInPlay* in_play = nullptr) : m_(m), in_play_(in_play) {}

  void run() {
    m_.screen().set_text_mode();
    for (std::string_view line : startup_lines) m_.text().print_line(line);
    settling_wait(m_);
    load_picture(m_, "loading.zpk");
    // The loading picture must be up by now, since reading the table melts the screen a little
    // before each row.
    table_ = read_level_table(m_);
    load_picture(m_, "Morvanti.zpk");
    skippable_wait(m_, 3);
    melt(m_, 350, 0);
    for (;;) title_and_main_menu();
  }

 private:
  // From the title picture to the end of whatever the main menu led to; the caller shows
  // the title again.
  void title_and_main_menu() {
    load_picture(m_, "quorvex.zpk");
    skippable_wait(m_, 3);
    // Both counts go back to 3 on every return to the title, so no match inherits the lives of the
    // one before; worms_ is not reset here.
    lives_ = Lives{3, 3};
    m_.text().set_text_colour(menu::main_box_colour);
    menu::print_box(m_.text(), menu::main_box, menu::main_box_sides);
    const int row = menu::main_box_row;

    // A float, but it only takes whole values, so the == comparisons are exact.
    float selection = 1;
    for (;;) {
      for (int i = 1; i <= 3; ++i) {
        draw_item(menu_items[static_cast<std::size_t>(i - 1)], row + i, i == selection);
      }
      const KeyString key = wait_for_menu_key(m_);
      selection = moved(selection, key);
      // Up from 1 gives 0 and wraps to 3; Down from 3 gives 4 and wraps to 1.
      if (selection == 0) selection = 3;
      if (selection == 4) selection = 1;
      if (key == std::string(1, enter)) {
        if (selection == 2) return instructions();
        // Does not return, so control never falls through to the next test.
        if (selection == 3) leave_game(m_);
        if (selection == 1) return level_menu();
      }
    }
  }

  // Steps without wrapping, because the two menus differ in length; each caller wraps the result
  // itself.
  float moved(float selection, const KeyString& key) const {
    if (key == up) return selection - 1;
    if (key == down) return selection + 1;
    return selection;
  }

  void draw_item(std::string_view text, float row, bool highlighted) {
    m_.text().set_text_colour(highlighted ? menu::highlight_colour : menu::item_colour);
    m_.text().locate(to_int16(row), menu::item_column(text.size()));
    m_.text().print_line(text);
  }

  void instructions() {
    // The key that ends each wait stays queued, and the melt after it reads it first.
    melt(m_, 750, 0);
    load_picture(m_, "help.zpk");
    m_.keyboard().wait_for_key();
    melt(m_, 750, 0);
    load_picture(m_, "credits.zpk");
    m_.keyboard().wait_for_key();
    melt(m_, 1000, 0);
  }

  // A run-time error while the level menu is drawn comes from the table: the screen says
  // what the PC said, the console which file and which row to mend.
  void name_the_table_in(RuntimeError& e) const {
    // A detail set nearer the error is kept.
    if (!e.detail.empty()) return;
    const float n = table_.level_count;
    // The count is judged first; titles are looked at only when the number of levels fits.
    if (!menu::level_menu_fits(n)) {
      e.detail = table_.where + ": " + number_text(n) +
                 " levels do not fit the level menu on the screen (13 at most)";
      return;
    }
    for (float i = 1; i <= n; i += 1) {
      const std::string& title = table_.rows[static_cast<std::size_t>(to_int16(i))].title;
      if (menu::title_placeable(title.size())) continue;
      e.detail = table_.where + ": the title of level " + number_text(i) + " has " +
                 std::to_string(title.size()) +
                 " characters, too many for the level menu (38 at most)";
      return;
    }
  }

  void level_menu() {
    const float n = table_.level_count;
    float selection = 1;
    m_.text().set_text_colour(menu::level_box_colour);
    const int row = menu::level_box_row;
    try {
      menu::print_box(m_.text(), menu::level_box, n);
    } catch (RuntimeError& e) {
      // The error is caught by reference, so the detail added here travels on with the rethrow.
      name_the_table_in(e);
      throw;
    }

    for (;;) {
      try {
        for (float i = 1; i <= n; i += 1) {
          // Level i sits in rows[i]; row 0 of the table is an empty record.
          draw_item(table_.rows[static_cast<std::size_t>(to_int16(i))].title,
                    static_cast<float>(row) + i, i == selection);
        }
      } catch (RuntimeError& e) {
        name_the_table_in(e);
        throw;
      }
      const KeyString key = wait_for_menu_key(m_);
      selection = moved(selection, key);
      // Esc goes back to the title, not to the main menu's last state, so the picture is loaded
      // again and the selection starts at 1.
      if (key == std::string(1, esc)) return;
      // With 5 levels, Up from 1 gives 0 and wraps to 5, and Down from 5 gives 6 and wraps to 1.
      // This must come before Enter uses selection as an index.
      if (selection == 0) selection = n;
      if (selection == n + 1) selection = 1;
      if (key == std::string(1, enter)) {
        const LevelRecord& level = table_.rows[static_cast<std::size_t>(to_int16(selection))];
        play_match(m_, worms_, lives_, level, in_play_);
        return;
      }
    }
  }

  Machine& m_;
  // Null when started by run_game.
  RoundInPlay* in_play_;
  LevelTable table_;
  Lives lives_;
  Worms worms_;
};

}  // namespace

void run_game(Machine& machine) { Game(machine).run(); }

// in_play is held by pointer, so it has to outlive the whole run.
void run_game_watched(Machine& machine, RoundInPlay& in_play) { Game(machine, &in_play).run(); }

}  // namespace quorvex
