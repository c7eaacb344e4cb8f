#include "pictures/melt.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/machine.h"
#include "platform/numbers.h"

namespace quorvex {

namespace {

// A random whole number from 0 to range - 1. A draw is a 24-bit integer over 2^24, so its
// product with 271 needs 33 bits: worked in double it is exact, as the game's arithmetic is,
// whereas a single-precision product rounds up to the next whole number for 94 of the 2^24
// states (54 with 151) and would move a different block.
float draw_position(Machine& machine, double range) {
  const double product = static_cast<double>(machine.random().next_random()) * range;
  return static_cast<float>(std::floor(product));
}

}  // namespace

void melt(Machine& machine, float steps, float interruptible) {
  // 3,001 16-bit words, set up once per melt: a 49 x 49 block takes 2,405 bytes of them.
  std::array<std::uint8_t, 6002> melt_block{};
  PixelBlock block(melt_block);
  const float limit = steps;
  for (float counter = 1; counter <= limit; counter += 1) {
    machine.random().seed_random(static_cast<double>(machine.clock().clock_seconds()));
    const float x = draw_position(machine, 271);
    const float y = draw_position(machine, 151);
    machine.screen().get_block(x, y, x + 48, y + 48, block);
    machine.screen().put_block(x, y + 1, block);
    // The real host paces melts here, after the move and before the key read, so that a key
    // pressed during the pause is the one this step reads.
    machine.clock().after_melt_step();
    const KeyString key = machine.keyboard().read_key();
    if (!key.empty() && interruptible == -1) break;
    // Past 2^24 a single no longer counts on by 1: the counter would stay below the limit
    // for ever. The game's largest melt is 2,500 steps.
    if (counter + 1 == counter) break;
  }
}

}  // namespace quorvex
