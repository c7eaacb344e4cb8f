#pragma once
// What one address may ask of the server: so many registrations and look-ups a second (with
// a small burst), so many connections at once, and so many wrong codes before a pause, so
// that the codes cannot be walked. An IPv6 address counts by its /64, the block one line at
// home is given. The table is bounded: an address is forgotten once nothing of it is held or
// pending, and a new one is refused while the table is full.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "net/meet_messages.h"

namespace quorvex::meet {

struct AddressRules {
  // Asks a second, and how many may come at once after a quiet spell.
  std::uint32_t asks_per_second = 2;
  std::uint32_t ask_burst = 4;
  std::size_t connections = 16;
  // Wrong codes within the pause before the pause begins, and the pause.
  std::uint32_t wrong_codes = 5;
  std::uint32_t pause_ms = 60'000;
  std::size_t addresses = 16'384;
};

class AddressLimits {
 public:
  explicit AddressLimits(const AddressRules& rules) : rules_(rules) {}

  // A connection from `seen`: false when that address holds its most, or the table is full.
  bool connect(const net::MeetEndpoint& seen, std::uint64_t now_ms);
  void disconnect(const net::MeetEndpoint& seen, std::uint64_t now_ms);
  // A registration or a look-up: false when too fast, or the address is paused.
  bool ask(const net::MeetEndpoint& seen, std::uint64_t now_ms);
  // A look-up of a code nobody holds.
  void wrong_code(const net::MeetEndpoint& seen, std::uint64_t now_ms);
  // Forgets the addresses that hold nothing and are owed nothing.
  void expire(std::uint64_t now_ms);
  std::size_t size() const { return table_.size(); }

 private:
  struct Key {
    std::uint8_t family = 4;
    std::uint64_t bits = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Hash {
    std::size_t operator()(const Key& k) const {
      return std::hash<std::uint64_t>()(k.bits * 31 + k.family);
    }
  };
  struct State {
    std::size_t connections = 0;
    // The next ask's earliest time in an even flow; asks may run ahead of it by the burst.
    std::uint64_t next_ask_ms = 0;
    std::uint32_t wrong = 0;
    std::uint64_t wrong_since_ms = 0;
    std::uint64_t paused_until_ms = 0;
  };
  static Key key_of(const net::MeetEndpoint& seen);
  bool owed(const State& s, std::uint64_t now_ms) const;

  AddressRules rules_;
  std::unordered_map<Key, State, Hash> table_;
};

}  // namespace quorvex::meet
