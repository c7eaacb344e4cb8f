/*
 * Turns both ways of waiting into a thrown std::logic_error, so neither call ever returns to its
 * caller.
 */
#include "platform/still_host.h"

#include <stdexcept>

namespace quorvex {

void StillHost::idle() { throw std::logic_error("a machine that only draws waited for the clock"); }

void StillHost::wait_for_press(std::uint64_t) {
  throw std::logic_error("a machine that only draws waited for a key");
}

}  // namespace quorvex
