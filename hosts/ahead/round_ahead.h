#pragma once
// What a network game's window shows of a round: the round ahead of the game. The game itself
// stays lockstep (it enters a tick once both machines' keys for it are known); the picture
// is a copy of the confirmed round played on to the tick the person is at, with the keys
// known so far: this machine's own at once, the other machine's that have come, and none for
// the rest, so that the other worm goes straight on. When the other's keys come, the next copy
// starts again from the newly confirmed round and draws the other worm turned. A crash is
// shown only once the game has it: the copy stops before a frame that would end the round.
// Nothing runs ahead outside a round's frames (menus, melts, boxes).
//
// It also judges its guesses: a tick the copy played without the other's keys was guessed
// wrong when the keys that entered in it were more than this machine's own.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "input/tick_input.h"
#include "match/round_copy.h"
#include "platform/machine.h"

namespace quorvex {

class RoundAhead final : public InputObserver {
 public:
  // The picture to show now: between two of a round's frames (`worms` the round's, else
  // nullptr) the copy played ahead, rebuilt whenever the keys known have moved on; else the
  // machine's own screen.
  const VideoMemory& shown(Machine& machine, const Worms* worms, const KeysAhead& keys);
  // Whether the last picture given was the copy.
  bool ahead() const { return ahead_; }
  // The tick the copy shows the round at (its last frame's), -1 when it shows none.
  std::int64_t shown_tick() const { return ahead_ ? shown_through_ : -1; }

  // Every input entering the game, for judging the guesses.
  void entered(std::int64_t tick, const TickInput& input) override;

  struct Guesses {
    std::uint64_t ticks = 0;        // ticks shown on a guess of the other's keys
    std::uint64_t wrong = 0;        // of those, guessed wrong
    std::uint64_t wrong_ticks = 0;  // over the wrong ones: ticks the picture ran on the guess
    std::int64_t most_ticks = 0;    // the most of those for one guess
  };
  const Guesses& guesses() const { return guesses_; }
  // Told of each wrong guess: its tick, and for how many ticks the picture ran on it (from
  // the guessed tick to the last the copy showed before it knew).
  void on_wrong_guess(std::function<void(std::int64_t tick, std::int64_t ticks)> told) {
    told_ = std::move(told);
  }

 private:
  struct Stamp {
    std::int64_t entered = -2, own = -2, other = -2;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Guess {
    std::vector<KeyString> own;      // what the copy played in the tick: this machine's keys
    std::int64_t shown_through = 0;  // the last tick shown by a copy that guessed it
    std::vector<KeyString> entered;
  };
  void play_ahead(Machine& machine, const Worms& worms, const KeysAhead& keys);
  // Whether the copy stands as a new one would: only more of the other's keys are known, the
  // copy played every tick to the person's, and the keys come are those it played.
  bool still_right(const Stamp& now, const KeysAhead& keys);
  // Every guess of a tick the game has entered by now, judged.
  void judge(std::int64_t entered_tick);

  RoundCopy copy_;
  Stamp stamp_;
  bool ahead_ = false;
  std::int64_t shown_through_ = -1;
  std::map<std::int64_t, Guess> guesses_by_tick_;
  std::vector<KeyString> presses_;  // reused
  // The presses the copy played at each tick after the confirmed one, in order.
  std::vector<std::vector<KeyString>> played_;
  Guesses guesses_;
  std::function<void(std::int64_t, std::int64_t)> told_;
};

}  // namespace quorvex
