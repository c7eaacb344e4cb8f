#include "log/log_source.h"

#include <algorithm>

namespace quorvex::log {

LogKeySource::LogKeySource(const std::vector<ScriptEvent>& events) {
  for (const ScriptEvent& e : events) {
    if (e.kind == ScriptEvent::Kind::key) keys_.push_back({e.tick, e.key});
    if (e.kind == ScriptEvent::Kind::close && (!close_tick_ || e.tick < *close_tick_)) {
      close_tick_ = e.tick;
    }
  }
  // A script's lines may come in any order; within a tick they keep theirs.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const Key& a, const Key& b) { return a.tick < b.tick; });
}

LogKeySource::LogKeySource(const ScriptParse& log) : LogKeySource(log.events) {
  if (!close_tick_ && log.end) close_tick_ = log.end->tick + 1;
}

void LogKeySource::at_tick_start(std::int64_t tick, const VideoMemory&,
                                 std::vector<KeyString>& presses) {
  // Keys of ticks the host never entered (none should be) come in at the next it enters.
  for (; next_ < keys_.size() && keys_[next_].tick <= tick; ++next_) {
    if (close_tick_ && keys_[next_].tick > *close_tick_) break;
    presses.push_back(keys_[next_].key);
  }
}

}  // namespace quorvex::log
