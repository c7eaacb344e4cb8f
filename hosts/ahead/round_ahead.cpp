/*
 * Plays a copy of the confirmed round forward on the keys known so far and keeps score of how
 * those guesses turned out. Each call to shown first settles the guesses for ticks already
 * entered, then reuses or rebuilds the copy. Guesses wait in a map by tick, where entered adds the
 * keys that really came, so a tick's inputs must arrive before the shown call that judges it.
 */
#include "hosts/ahead/round_ahead.h"

#include <algorithm>

namespace quorvex {

const VideoMemory& RoundAhead::shown(Machine& machine, const Worms* worms, const KeysAhead& keys) {
  judge(keys.entered_tick());
  if (worms == nullptr) {
    ahead_ = false;
    stamp_ = {};
    return machine.video();
  }
  const Stamp now{keys.entered_tick(), keys.own_known_through(), keys.other_known_through()};
  if (!ahead_ || (now != stamp_ && !still_right(now, keys))) play_ahead(machine, *worms, keys);
  stamp_ = now;
  ahead_ = true;
  return copy_.video();
}

void RoundAhead::play_ahead(Machine& machine, const Worms& worms, const KeysAhead& keys) {
  copy_.take(machine, worms);
  const std::int64_t entered = keys.entered_tick();
  shown_through_ = entered;
  played_.clear();
  for (std::int64_t t = entered + 1; t <= keys.own_known_through(); ++t) {
    presses_.clear();
    keys.known_presses(t, presses_);
    for (const KeyString& key : presses_) copy_.enter(key);
    RoundOutcome outcome{};
    if (copy_.frame_unless_over(outcome)) break;
    shown_through_ = t;
    played_.push_back(presses_);
    if (t <= keys.other_known_through()) continue;
    // A later copy that plays the same tick again finds its guess here and leaves it, with the
    // keys gathered so far, as it is.
    const auto [guess, fresh] = guesses_by_tick_.try_emplace(t);
    if (fresh) guess->second.own = presses_;
  }
  // The copy's last frame is the furthest any guess was shown to.
  for (auto it = guesses_by_tick_.upper_bound(keys.other_known_through());
       it != guesses_by_tick_.end() && it->first <= shown_through_; ++it) {
    it->second.shown_through = shown_through_;
  }
}

bool RoundAhead::still_right(const Stamp& now, const KeysAhead& keys) {
  if (now.entered != stamp_.entered || now.own != stamp_.own || now.other < stamp_.other ||
      shown_through_ != now.own) {
    return false;
  }
  // Only ticks whose other keys are newly known need comparing. With 10 entered, own keys through
  // 13 and the other's moving from 10 to 12, ticks 11 and 12 are checked against played_[0] and
  // played_[1].
  for (std::int64_t t = std::max(stamp_.other, now.entered) + 1; t <= std::min(now.other, now.own);
       ++t) {
    presses_.clear();
    keys.known_presses(t, presses_);
    if (presses_ != played_[static_cast<std::size_t>(t - now.entered - 1)]) return false;
  }
  return true;
}

void RoundAhead::entered(std::int64_t tick, const TickInput& input) {
  if (input.kind != TickInput::Kind::key) return;
  const auto it = guesses_by_tick_.find(tick);
  if (it != guesses_by_tick_.end()) it->second.entered.push_back(input.key);
}

void RoundAhead::judge(std::int64_t entered_tick) {
  while (!guesses_by_tick_.empty() && guesses_by_tick_.begin()->first <= entered_tick) {
    const auto [tick, guess] = *guesses_by_tick_.begin();
    ++guesses_.ticks;
    if (guess.entered != guess.own) {
      // Both ends count: a guess at tick 11 shown through 13 ran for 3 ticks.
      const std::int64_t ran = guess.shown_through - tick + 1;
      ++guesses_.wrong;
      guesses_.wrong_ticks += static_cast<std::uint64_t>(ran);
      guesses_.most_ticks = std::max(guesses_.most_ticks, ran);
      if (told_) told_(tick, ran);
    }
    guesses_by_tick_.erase(guesses_by_tick_.begin());
  }
}

}  // namespace quorvex
