#pragma once
// The one clock every wait in network play is measured on: monotonic milliseconds, which
// wrap after some 49 days and are only ever compared as differences.

#include <cstdint>

namespace quorvex::net {

std::uint32_t now_ms();
// Milliseconds from `then` to now.
inline std::uint32_t since(std::uint32_t then) { return now_ms() - then; }
// Whether `moment` has come.
inline bool reached(std::uint32_t moment) {
  return static_cast<std::int32_t>(now_ms() - moment) >= 0;
}

}  // namespace quorvex::net
