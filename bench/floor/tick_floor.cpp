// The floor the window's cost is measured against: a bare thread that wakes once a clock tick
// (65,536 / 1,193,180 s) and does nothing else, until it is killed.

#include <time.h>

int main() {
  constexpr long kTickNs = 54'925'439;  // 65,536 / 1,193,180 s
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += kTickNs;
    if (next.tv_nsec >= 1'000'000'000) next.tv_nsec -= 1'000'000'000, ++next.tv_sec;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}
