#pragma once
// A game log's keys as a source of presses: what a window replaying the log presses at each
// tick, in the log's order, instead of the keyboard.

#include <cstdint>
#include <optional>
#include <vector>

#include "input/tick_input.h"
#include "log/script.h"

namespace quorvex::log {

class LogKeySource final : public ReplaySource {
 public:
  // The log's events: keys are pressed at their ticks, a close is kept for close_tick();
  // shots are no part of a replay in the window and are passed over.
  explicit LogKeySource(const std::vector<ScriptEvent>& events);
  // A whole log: as above, and a game that ended by itself (quit, a fatal error) closes a
  // tick after its end line, should no close come first (a log made where a fatal report
  // did not wait for its key).
  explicit LogKeySource(const ScriptParse& log);

  void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                     std::vector<KeyString>& presses) override;

  // The tick at whose start the logged window was closed, if it was.
  std::optional<std::int64_t> close_tick() const override { return close_tick_; }
  // No key is left to press.
  bool exhausted() const { return next_ == keys_.size(); }

 private:
  struct Key {
    std::int64_t tick;
    KeyString key;
  };
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  std::optional<std::int64_t> close_tick_;
};

}  // namespace quorvex::log
