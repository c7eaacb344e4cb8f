// One frame of a round, without its wait: key read, turns, moves, up to six pixel reads and
// two two-pixel lines.

#include <benchmark/benchmark.h>

#include "hosts/virtual/virtual_host.h"
#include "match/worm.h"

namespace quorvex {
namespace {

void BM_RoundFrame(benchmark::State& state) {
  virt::VirtualMachine vm;
  vm->screen().set_graphics_mode();
  // Diagonal headings take the most reads: worm 1 down-right, worm 2 up-left.
  const LevelRecord level{"", 20, 20, 300, 180, 4, 8, 40, 44, ""};
  Worms worms;
  place_worms(worms, level);
  RoundOutcome outcome{};
  int frames = 0;
  for (auto _ : state) {
    if (play_frame(vm.machine(), worms, outcome) || ++frames == 150) {
      state.PauseTiming();
      vm->screen().clear_screen();
      worms.worm1.crashed = worms.worm2.crashed = false;
      place_worms(worms, level);
      frames = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_RoundFrame);

}  // namespace
}  // namespace quorvex

BENCHMARK_MAIN();
