#pragma once
// The look-ahead of a computer player: for each of its three choices in the coming frame
// (turn anticlockwise, keep on, turn clockwise), how long it can survive, how much free field
// it keeps and how much of it it reaches before the other worm; for the players that read the
// space, how much room it can still fill behind the doors it would pass, and, with the other
// worm near, what the territory comes to when both choose their next turns.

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
                              // (a cell both reach at once counts once); with the other worm
                              // near, the worst the other's replies leave of it instead
  int room = 0;               // cells it can still fill: behind a door it takes only the
                              // biggest chamber; up to the skill's room_cap
  int hug = 0;                // set pixels beside the cell it moves to (tight filling)
  bool apart = false;         // the other worm can no longer reach its space
};

// When a press of this player's may be read a frame late: the queue reads one key a frame
// and the other player's, queued earlier in the tick or left from the last, goes first.
struct KeyTiming {
  bool first_late = true;  // the press made now
  bool later_late = true;  // presses in the frames after it
};

class Planner {
 public:
  Planner();

  // The scores of turning by -1, 0 and +1 in the next frame, from `me` on `field` with the
  // other worm at `other` (unknown: its trail is only an obstacle).
  // The field is changed while searching and left as it was. `apart`: the other worm can no
  // longer reach this one's space (see apart()), so only the room counts.
  std::array<ChoiceScore, 3> score(Field& field, Head me, Head other, const SkillSettings& skill,
                                   KeyTiming timing = {}, bool apart = false);

  // Whether no free cell can be reached by both worms: the whole field's fill, so a player
  // asks now and then, and never again in the round once it holds.
  bool apart(const Field& field, Head me, Head other);

  // The best choice (-1, 0, +1) of three scores; `tie` picks among equals, and a turn must
  // gain something over keeping on.
  static int best(const std::array<ChoiceScore, 3>& scores, std::uint64_t tie);

 private:
  struct Fears {
    bool other;       // of cells the other worm's head can reach first
    bool late_first;  // that the first press is read a frame late, behind the other player's
    bool late_later;  // the same for the presses after it
  };
  // The most frames survived, up to `limit`, by a worm at (x, y) on `heading` that has
  // survived `done` frames and has no press on its way.
  int survive(const Field& field, int x, int y, int heading, int done, int limit,
              const Fears& fears);
  // One move on `heading`, then the best from there; `done` when the move crashes. With
  // `then_turn`, the move is the last on the old heading of a press read a frame late: one
  // more move, turned by it, comes before the best from there.
  int step(const Field& field, int x, int y, int heading, int done, int limit, const Fears& fears,
           int then_turn = 0);
  // A turn pressed now: what it survives read now and, when late presses are feared, the
  // worse of that and of it read a frame late.
  int pressed(const Field& field, int x, int y, int heading, int direction, int done, int limit,
              const Fears& fears);
  // The frames survived after choosing `choice` (-1, 0, +1) for the next frame.
  int search(const Field& field, Head me, int choice, int limit, const Fears& fears, long budget);
  bool blocked_for_me(const Field& field, int x, int y, int heading, int frame,
                      bool fear_other) const;
  void reach_of_other(const Field& field, Head other, int depth);
  // Cells each worm reaches first, the three cells ahead of each head at distance 1, out to
  // `radius` (0: everywhere).
  struct Split {
    int mine = 0, theirs = 0, both = 0;
    bool contact = false;
  };
  Split split(const Field& field, Head me, Head other, int radius);
  // How soon the other worm's head reaches each cell out to `radius`, its next cells at 1.
  void reach_of_other_head(const Field& field, Head other, int radius);
  // The territory and free field of a choice that moves to start_cell, against the other's
  // reach as last spread.
  void fill(const Field& field, int start_cell, int radius, ChoiceScore& score);
  // The room of a head just moved to its cell, the cell counted, by a depth-first walk that
  // finds the doors (cells whose loss cuts the free space): behind each door it counts only
  // the biggest chamber, since a worm that goes in does not come back. `cap` when the walk
  // reaches that many cells. The head is drawn while it walks and the field left as it was.
  int room(Field& field, Head head, int cap);
  // What the territory (mine less theirs) comes to, `depth` pairs of next turns on, the
  // other choosing the worst for me; a crash of mine is the worst, of theirs the best.
  int contest(Field& field, Head me, Head other, int depth, int radius, int alpha, int beta);
  // The worst of the other's next turns once mine has brought me to `me` (alive or not).
  int reply(Field& field, Head me, bool i_live, Head other, int depth, int radius, int alpha,
            int beta);

  std::vector<std::uint8_t> own_trail_;    // pixels of the path being searched
  std::vector<std::uint8_t> other_first_;  // frame in which the other head can first be there
  struct FillCell {
    std::uint32_t stamp = 0;  // of the fill that reached it
    std::uint16_t distance = 0;
    std::uint8_t owner = 0;
  };
  std::vector<FillCell> fill_cells_;
  struct Reach {
    std::uint32_t stamp = 0;
    std::uint16_t distance = 0;
  };
  std::vector<Reach> other_reach_;
  std::uint32_t other_stamp_ = 0;
  int other_reached_ = 0;
  std::vector<std::int32_t> queue_;
  struct Walk {
    std::uint32_t stamp = 0;
    std::int32_t order = 0, low = 0;
  };
  std::vector<Walk> walk_;
  struct WalkFrame {
    std::int32_t cell, parent;
    int next;          // the next heading to try, 0 to 8
    int sum;           // cells of its subtree in its own chamber
    int best_chamber;  // the most room behind one of the doors below it
  };
  std::vector<WalkFrame> walk_stack_;
  std::uint32_t walk_stamp_ = 0;
  long contest_nodes_ = 0;
  std::vector<std::uint32_t> state_seen_;     // the other worm's (cell, heading) states
  std::vector<std::uint32_t> dead_end_seen_;  // (cell, heading) searched to a dead end
  std::vector<std::uint8_t> dead_end_;        // and how many frames it lived from there
  std::uint32_t search_stamp_ = 0;
  std::uint32_t stamp_ = 0;
  std::uint32_t state_stamp_ = 0;
  long nodes_left_ = 0;
};

}  // namespace quorvex::players
