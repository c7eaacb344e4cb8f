/*
 * Forwards each Clock call to the host, then runs end_if_over before returning.
 */
#include "platform/clock.h"

#include "platform/fatal_error.h"
#include "platform/host.h"

namespace quorvex {

float Clock::clock_seconds() {
  const std::int32_t hundredths = host_.time_of_day_hundredths();
  end_if_over(host_);
  // Singles just below 86,400 lie 1/128 apart, so neighbouring hundredths stay distinct.
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

void Clock::idle() {
  host_.idle();
  end_if_over(host_);
}

void Clock::after_melt_step() {
  host_.after_melt_step();
  end_if_over(host_);
}

}  // namespace quorvex
