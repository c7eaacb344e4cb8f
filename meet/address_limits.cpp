/*
 * Limits what one network address may do: how many connections it holds, how fast it asks, and how
 * many wrong codes it gives before its asks are refused for a while. connect makes the address's
 * entry in the shared table; the other calls only look it up, so they must follow it.
 */
#include "meet/address_limits.h"

#include <algorithm>

#include "meet/elapsed.h"

namespace quorvex::meet {

// For family 6 only the first 8 bytes count, so addresses that share them share one entry and its
// limits.
AddressLimits::Key AddressLimits::key_of(const net::MeetEndpoint& seen) {
  Key k;
  k.family = seen.family;
  const std::size_t n = seen.family == 6 ? 8 : 4;
  for (std::size_t i = 0; i < n; ++i) k.bits = (k.bits << 8) | seen.address[i];
  return k;
}

// An entry must outlive its last connection while this holds, or reconnecting would wipe a pause
// or a count.
bool AddressLimits::owed(const State& s, std::uint64_t now_ms) const {
  return s.connections > 0 || s.next_ask_ms > now_ms || s.paused_until_ms > now_ms ||
         (s.wrong > 0 && elapsed(now_ms, s.wrong_since_ms) < rules_.pause_ms);
}

bool AddressLimits::connect(const net::MeetEndpoint& seen, std::uint64_t now_ms) {
  const Key k = key_of(seen);
  auto it = table_.find(k);
  if (it == table_.end()) {
    if (table_.size() >= rules_.addresses) {
      expire(now_ms);
      if (table_.size() >= rules_.addresses) return false;
    }
    it = table_.emplace(k, State{}).first;
  }
  if (it->second.connections >= rules_.connections) return false;
  ++it->second.connections;
  return true;
}

void AddressLimits::disconnect(const net::MeetEndpoint& seen, std::uint64_t now_ms) {
  const auto it = table_.find(key_of(seen));
  if (it == table_.end()) return;
  if (it->second.connections > 0) --it->second.connections;
  if (!owed(it->second, now_ms)) table_.erase(it);
}

bool AddressLimits::ask(const net::MeetEndpoint& seen, std::uint64_t now_ms) {
  const auto it = table_.find(key_of(seen));
  if (it == table_.end()) return false;  // only a connection asks
  State& s = it->second;
  if (s.paused_until_ms > now_ms) return false;
  const std::uint64_t interval = 1000 / std::max<std::uint32_t>(rules_.asks_per_second, 1);
  const std::uint64_t due = std::max(s.next_ask_ms, now_ms);
  // At 2 asks a second and a burst of 3, interval is 500 and due may lie 1000 ms ahead: three asks
  // at one moment pass, and the fourth, 1500 ahead, is refused.
  if (due - now_ms > interval * (std::max<std::uint32_t>(rules_.ask_burst, 1) - 1)) return false;
  s.next_ask_ms = due + interval;
  return true;
}

void AddressLimits::wrong_code(const net::MeetEndpoint& seen, std::uint64_t now_ms) {
  const auto it = table_.find(key_of(seen));
  if (it == table_.end()) return;
  State& s = it->second;
  // The window runs from the first wrong code; later ones do not extend it.
  if (s.wrong == 0 || elapsed(now_ms, s.wrong_since_ms) >= rules_.pause_ms) {
    s.wrong = 0;
    s.wrong_since_ms = now_ms;
  }
  if (++s.wrong >= rules_.wrong_codes) {
    s.paused_until_ms = now_ms + rules_.pause_ms;
    s.wrong = 0;
  }
}

void AddressLimits::expire(std::uint64_t now_ms) {
  std::erase_if(table_, [&](const auto& entry) { return !owed(entry.second, now_ms); });
}

}  // namespace quorvex::meet
