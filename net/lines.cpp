/*
 * Turns the reasons a network game is refused, dropped or broken off into sentences for the
 * person, each built from its argument and fixed words with no shared state.
 */
#include "net/lines.h"

namespace quorvex::net {

std::string disagreement_text(std::int64_t tick) {
  return "the two machines no longer agree at tick " + std::to_string(tick);
}

std::string refusal_text(RefuseReason reason) {
  // There is no default case, so a compiler that checks enum switches can point out a reason added
  // later without words. A mismatch, like a value outside the enumerators, ends at the general
  // sentence after the switch.
  switch (reason) {
    case RefuseReason::game_full:
      return "the host already has two players and as many watchers as it takes";
    case RefuseReason::watchers_not_taken:
      return "the host takes no watchers";
    case RefuseReason::watchers_full:
      return "the host already has " + std::to_string(kMaxWatchers) + " watchers";
    case RefuseReason::log_too_long:
      return "the game's log has grown longer than a watcher is sent";
    case RefuseReason::mismatch:
      break;
  }
  return "the two machines differ";
}

std::string dropped_text(DropReason reason) {
  switch (reason) {
    case DropReason::too_slow:
      return "the host dropped this watcher: it fell too far behind";
    case DropReason::log_too_long:
      return "the host dropped this watcher: the game's log has grown longer than a watcher is "
             "sent";
    case DropReason::none:
      break;
  }
  return "the host dropped this watcher";
}

}  // namespace quorvex::net
