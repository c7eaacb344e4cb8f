/*
 * Reads the steady clock in whole milliseconds and keeps the low 32 bits, which wrap.
 */
#include "net/clock.h"

#include <chrono>

namespace quorvex::net {

std::uint32_t now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

}  // namespace quorvex::net
