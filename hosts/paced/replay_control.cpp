#include "hosts/paced/replay_control.h"

#include <algorithm>

#include "input/counted_time.h"

namespace quorvex {

namespace {

constexpr std::int64_t kTickUs = kTickDivisor * 1'000'000 / kTimerHz;

}  // namespace

std::int64_t ReplayControl::real_span(std::int64_t game_span) const {
  return step_ >= 0 ? game_span >> step_ : game_span << -step_;
}

void ReplayControl::apply(Command command, std::int64_t real_us, std::int64_t game_us) {
  switch (command) {
    case Command::pause:
      paused_ = !paused_;
      // Resumed: on from here, not rushing through the time the pause took.
      anchor(real_us, game_us);
      break;
    case Command::faster:
    case Command::slower:
      step_ = std::clamp(step_ + (command == Command::faster ? 1 : -1), kSlowest, kFastest);
      anchor(real_us, game_us);
      break;
    case Command::jump:
      // From a jump still running, ten seconds beyond its target.
      jump_to_ = std::max(game_us, jump_to_.value_or(game_us)) + kJumpUs;
      break;
    case Command::end:
      ended_ = true;
      break;
  }
}

std::optional<std::int64_t> ReplayControl::due_us(std::int64_t game_us, std::int64_t real_us) {
  if (jump_to_) {
    if (game_us < *jump_to_) return real_us;
    // Arrived: the replay goes on at its pace from this moment (paused, if it was).
    jump_to_.reset();
    anchor(real_us, game_us);
  }
  if (paused_) return std::nullopt;
  const std::int64_t due = real_anchor_us_ + real_span(game_us - game_anchor_us_);
  if (real_us - due > kTickUs) {
    anchor(real_us, game_us);
    return real_us;
  }
  return due;
}

std::string ReplayControl::state() const {
  if (paused_) return "paused";
  if (step_ == 0) return "replay";
  return step_ > 0 ? "replay " + std::to_string(1 << step_) + "x"
                   : "replay 1/" + std::to_string(1 << -step_) + "x";
}

}  // namespace quorvex
