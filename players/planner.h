#pragma once
// The look-ahead of a computer player: for each of its three choices in the coming frame
// (turn anticlockwise, keep on, turn clockwise), how long it can survive, how much free field
// it keeps and how much of it it reaches before the other worm.

#include <array>
#include <cstdint>
#include <vector>

#include "match/worm.h"
#include "players/field.h"
#include "players/skill.h"

namespace quorvex::players {

// A worm's head as the screen shows it: its pixel and the heading of its last step.
struct Head {
  int x = 0, y = 0;
  int heading = 0;  // 1 to 8; 0 when unknown
  bool known() const { return heading != 0; }
};

struct ChoiceScore {
  bool possible = false;      // the move itself does not crash
  int careful_survival = 0;   // frames survived, counting this one, up to the depth, fearing
                              // the other worm, whether each press is read at once or a
                              // frame late
  int survival = 0;           // the same, every press read at once
  int careless_survival = 0;  // the same, not fearing the other worm
  int free_field = 0;         // cells reachable after the move
  int territory = 0;          // of those, the cells it reaches before the other worm, twice over
                              // (a cell both reach at once counts once)
};

class Planner {
 public:
  Planner();

  // The scores of turning by -1, 0 and +1 in the next frame, from `me` on `field` with the
  // other worm at `other` (unknown: its trail is only an obstacle).
  std::array<ChoiceScore, 3> score(const Field& field, Head me, Head other,
                                   const SkillSettings& skill);

  // The best choice (-1, 0, +1) of three scores; `tie` picks among equals, and a turn must
  // gain something over keeping on.
  static int best(const std::array<ChoiceScore, 3>& scores, std::uint64_t tie);

 private:
  struct Fears {
    bool other;       // of cells the other worm's head can reach first
    bool late_press;  // that a press is read a frame late, behind the other player's
  };
  // The most frames survived, up to `limit`, by a worm at (x, y) on `heading` that has
  // survived `done` frames and has no press on its way.
  int survive(const Field& field, int x, int y, int heading, int done, int limit,
              const Fears& fears);
  // One move on `heading`, then the best from there; `done` when the move crashes.
  int step(const Field& field, int x, int y, int heading, int done, int limit, const Fears& fears);
  // A turn pressed now: what it survives read now and, when late presses are feared, the
  // worse of that and of it read a frame late.
  int pressed(const Field& field, int x, int y, int heading, int direction, int done, int limit,
              const Fears& fears);
  // The frames survived after choosing `choice` (-1, 0, +1) for the next frame.
  int search(const Field& field, Head me, int choice, int limit, const Fears& fears, long budget);
  bool blocked_for_me(const Field& field, int x, int y, int heading, int frame,
                      bool fear_other) const;
  void reach_of_other(const Field& field, Head other, int depth);
  void fill(const Field& field, int start_cell, Head other, int radius, ChoiceScore& score);

  std::vector<std::uint8_t> own_trail_;    // pixels of the path being searched
  std::vector<std::uint8_t> other_first_;  // frame in which the other head can first be there
  struct FillCell {
    std::uint32_t stamp = 0;  // of the fill that reached it
    std::uint16_t distance = 0;
    std::uint8_t owner = 0;
  };
  std::vector<FillCell> fill_cells_;
  std::vector<std::int32_t> queue_;
  std::vector<std::uint32_t> state_seen_;     // the other worm's (cell, heading) states
  std::vector<std::uint32_t> dead_end_seen_;  // (cell, heading) searched to a dead end
  std::vector<std::uint8_t> dead_end_;        // and how many frames it lived from there
  std::uint32_t search_stamp_ = 0;
  std::uint32_t stamp_ = 0;
  std::uint32_t state_stamp_ = 0;
  long nodes_left_ = 0;
};

}  // namespace quorvex::players
