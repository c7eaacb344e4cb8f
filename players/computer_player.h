#pragma once
// A computer player: it looks at the screen at the start of every tick, as a person looks at
// the window, and presses its worm's turn keys. It knows nothing of the game's state but what
// the screen shows and what the level table (a file any player may read) says of the starts.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "match/level_record.h"
#include "platform/keyboard.h"
#include "platform/video_memory.h"
#include "players/field.h"
#include "players/planner.h"
#include "players/skill.h"

namespace quorvex::players {

// The player's own random numbers (splitmix64): the game's generator is never touched, so a
// game with a computer player draws the same numbers as any other.
class PlayerRandom {
 public:
  explicit PlayerRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // True with probability p.
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

 private:
  std::uint64_t state_;
};

// Where a level puts a worm: its start pixel, heading and trail colour as the screen shows
// them.
struct WormStart {
  int x = 0, y = 0;
  int heading = 0;
  std::uint8_t colour = 0;
};

// The starts of a level row, or nothing for a row whose worm the screen cannot follow (a
// heading outside 1 to 8, a start outside the field, a trail of colour 0).
std::optional<std::array<WormStart, 2>> starts_of(const LevelRecord& level);

class ComputerPlayer {
 public:
  // `player` is 1 or 2; `levels` the rows of the level table the game reads.
  ComputerPlayer(int player, Skill skill, std::uint64_t seed,
                 const std::vector<LevelRecord>& levels);

  // The screen at the start of `tick`; appends the keys this player presses in it.
  void at_tick_start(std::int64_t tick, const VideoMemory& screen, std::vector<KeyString>& presses);

  // Whether the next tick starts can change what it does while the screen stays as `screen`:
  // only while it follows a worm (a still screen ends the round it follows) or until it has
  // looked at this screen once. Outside a round a screen it has seen teaches it nothing.
  bool needs_ticks(const VideoMemory& screen) const;

  // What it made of the screens so far: whether it sees its worm in a round, and its head.
  bool in_round() const { return me_.known() && confirmed_; }
  // Whether it follows a worm, a round it has seen start but not yet seen go on included.
  bool following() const { return me_.known(); }
  Head head() const { return me_; }
  Head other_head() const { return other_; }

 private:
  void look_for_round_start(const std::uint8_t* screen, bool fresh);
  void follow(const std::uint8_t* screen);
  // The turn pressed in this tick, or 0.
  int decide(std::int64_t tick);
  // When a press made now may enter the game late, from the last frame's keys.
  KeyTiming timing() const;
  void leave_round();

  int player_;
  SkillSettings skill_;
  PlayerRandom random_;
  std::vector<std::array<WormStart, 2>> starts_;
  std::vector<std::uint8_t> previous_;
  bool previous_valid_ = false;

  Field field_;
  Planner planner_;
  Head me_, other_;
  std::uint8_t my_colour_ = 0, other_colour_ = 0;
  bool confirmed_ = false;  // a frame of the round was seen after its first

  // A press decided but not yet made (the reaction delay), and one made but not yet seen.
  std::optional<std::pair<std::int64_t, int>> scheduled_;
  int in_flight_ = 0;
  bool entered_last_frame_ = false;  // the last frame read this player's press
  bool apart_ = false;               // the other worm cannot reach this one's space
  std::int64_t next_apart_check_ = 0;
  std::int64_t in_flight_since_ = 0;
};

}  // namespace quorvex::players
