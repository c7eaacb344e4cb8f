#pragma once
// Time on the caller's clock. A moment may be taken before a message that is then heard
// "later" than it (the program reads its clock once for a batch of packets): the time since
// that message is then none, never the near 2^64 an unsigned difference would give.

#include <cstdint>

namespace quorvex::meet {

inline std::uint64_t elapsed(std::uint64_t now_ms, std::uint64_t then_ms) {
  return now_ms > then_ms ? now_ms - then_ms : 0;
}

}  // namespace quorvex::meet
