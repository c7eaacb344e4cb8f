#pragma once
// What enters the game from outside, and when: every key, key-down and the close enter at the
// start of a clock tick, in the order they came, before the first clock reading that returns
// that tick. Both hosts deliver through this seam, so whatever watches it (a recorder) or
// feeds it (a computer player, a replay) sees the same game on every host.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/keyboard.h"
#include "platform/video_memory.h"

namespace quorvex {

// One thing from outside the game.
struct TickInput {
  enum class Kind : std::uint8_t {
    key,    // a key-down: `key` is its queue entry, or empty for Shift, Ctrl or Alt alone
    close,  // the window closed (or SIGINT, SIGTERM, SIGHUP): the program ends with status 0
  };
  Kind kind = Kind::key;
  KeyString key;
  friend bool operator==(const TickInput&, const TickInput&) = default;
};

// A source of key presses beside the keyboard: a computer player, a replay, a second machine.
// Asked at the start of every tick the game enters, once that tick's other inputs are in;
// while a source needs ticks, the host enters every tick one after another (no wait skips a
// tick), so a source is asked at the same ticks on every host.
class KeySource {
 public:
  // Whether the source knows its presses for a tick. A source fed from elsewhere (a second
  // machine) may not know them yet: the host then holds the tick back and waits, without
  // spinning, on wait_fd. A source that can never give them (the other machine left) answers
  // closed, and the tick enters as a close.
  enum class State : std::uint8_t { ready, not_ready, closed };

  virtual ~KeySource() = default;
  virtual State state_at(std::int64_t /*tick*/) { return State::ready; }
  // A descriptor that becomes readable when a source that was not ready may have become so;
  // -1 when it has none (the host then looks again after a short sleep).
  virtual int wait_fd() const { return -1; }
  // The screen as it stands at the start of `tick`; append the keys this source presses in it
  // (queue entries, as TickInput::key).
  virtual void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                             std::vector<KeyString>& presses) = 0;
  // False when the source would press nothing and change nothing at the next tick starts as
  // long as the screen stays as it stands now: a host whose game waits for a key may then
  // sleep through those ticks, and the game is the same as where every tick was asked. A
  // source that may press at any tick (a replay) always needs them.
  virtual bool needs_ticks(const VideoMemory& /*screen*/) const { return true; }
};

// A recorded game's presses, played instead of the host's keys: a source that also knows the
// tick at whose start the recorded game's window closed, so that the replay ends there.
class ReplaySource : public KeySource {
 public:
  virtual std::optional<std::int64_t> close_tick() const = 0;
};

// Takes the host's own key presses in place of the keyboard queue: a network game enters
// every machine's keys itself, by seat, so that each machine enters them in the same order
// whichever of them is local.
class LocalKeyTaker {
 public:
  virtual ~LocalKeyTaker() = default;
  virtual void local_key(std::int64_t tick, const KeyString& key) = 0;
};

// What a network game knows of the ticks after the last one it entered: the keys this
// machine has pressed for them already, and those of the other machine that have come. A
// host shows the round that far ahead of the game (hosts/ahead).
class KeysAhead {
 public:
  virtual ~KeysAhead() = default;
  // The last tick entered, -1 before the first.
  virtual std::int64_t entered_tick() const = 0;
  // The last tick this machine's own keys are known for: the tick its person is at.
  virtual std::int64_t own_known_through() const = 0;
  // The last tick up to which every tick's keys from the other machine have come.
  virtual std::int64_t other_known_through() const = 0;
  // The presses of a tick after the entered one and up to own_known_through(), appended in
  // the order they will enter: both machines' when it is up to other_known_through(), else
  // this machine's own alone.
  virtual void known_presses(std::int64_t tick, std::vector<KeyString>& presses) const = 0;
};

// Told of every input as it enters the game, in order, and of the end (a recorder).
class InputObserver {
 public:
  virtual ~InputObserver() = default;
  virtual void entered(std::int64_t tick, const TickInput& input) = 0;
};

}  // namespace quorvex
