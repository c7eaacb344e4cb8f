#pragma once
// The viewer's controls over a replay, in the window or on the page: pause, speed and a jump
// ahead, and when each moment of the game's time is due in real time under them. Pure
// arithmetic over the host's readings (microseconds of a monotonic clock), so that every host
// paces a replay alike.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvex {

class ReplayControl {
 public:
  enum class Command { pause, faster, slower, jump, end };

  // Speeds are 2^step times the game's own: 1/4 to 16.
  static constexpr int kSlowest = -2, kFastest = 4;
  // How far a jump goes, in the game's time.
  static constexpr std::int64_t kJumpUs = 10'000'000;

  ReplayControl(std::int64_t real_us, std::int64_t game_us) { anchor(real_us, game_us); }

  // A command from the viewer at real time real_us, the game standing at game_us.
  void apply(Command command, std::int64_t real_us, std::int64_t game_us);

  // When game_us is due: a real time (at once when it has passed or while a jump runs), or
  // nullopt while paused, when nothing but a command can move the game on. A host more than
  // a tick late for a moment (a slow frame) starts the schedule again from there rather than
  // rushing through the moments it missed.
  std::optional<std::int64_t> due_us(std::int64_t game_us, std::int64_t real_us);

  bool paused() const { return paused_; }
  bool ended() const { return ended_; }
  bool jumping() const { return jump_to_.has_value(); }
  int speed_step() const { return step_; }
  // What the window's title says: "replay", "replay 2x", "replay 1/4x", "paused".
  std::string state() const;

 private:
  void anchor(std::int64_t real_us, std::int64_t game_us) {
    real_anchor_us_ = real_us;
    game_anchor_us_ = game_us;
  }
  // Game time since the anchor, as real time at the speed.
  std::int64_t real_span(std::int64_t game_span) const;

  std::int64_t real_anchor_us_ = 0;
  std::int64_t game_anchor_us_ = 0;
  int step_ = 0;
  bool paused_ = false;
  bool ended_ = false;
  std::optional<std::int64_t> jump_to_;
};

}  // namespace quorvex
