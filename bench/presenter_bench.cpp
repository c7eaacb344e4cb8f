// What the surface presenter costs per frame on the display thread: a whole redraw (a new
// picture, a palette change, an expose) at two window sizes, and a round's frame (two pixels).

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "hosts/sdl/drawing/surface_presenter.h"
#include "hosts/virtual/virtual_host.h"

namespace quorvex::sdl {
namespace {

// The fixed seed yields the same 64,000 values on each run and in both benchmarks, so their
// timings can be compared from run to run.
void random_picture(Machine& m) {
  std::mt19937 random(5);
  m.screen().set_graphics_mode();
  for (std::int32_t i = 0; i < 64000; ++i)
    m.screen().write_video_byte(i, static_cast<int>(random()));
}

void BM_SurfaceWholeRedraw(benchmark::State& state) {
  virt::VirtualMachine vm;
  random_picture(vm.machine());
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(state.range(0)),
                                                       static_cast<int>(state.range(1)), 32,
                                                       SDL_PIXELFORMAT_ARGB8888);
  SurfacePresenter surface;
  std::vector<SDL_Rect> changed;
  for (auto _ : state) {
    // Nothing in the picture changes between iterations, so this call stands in for the new
    // picture, palette change or expose.
    surface.invalidate();
    // Emptied so that no iteration starts with the rectangles of the one before; clear() keeps the
    // capacity, so the vector need not allocate again.
    changed.clear();
    surface.draw(vm->video(), 0, target, changed);
    benchmark::DoNotOptimize(target->pixels);
  }
  SDL_FreeSurface(target);
}
BENCHMARK(BM_SurfaceWholeRedraw)
    ->Args({1280, 960})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

void BM_SurfaceRoundFrame(benchmark::State& state) {
  virt::VirtualMachine vm;
  random_picture(vm.machine());
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  SurfacePresenter surface;
  std::vector<SDL_Rect> changed;
  // The first draw stays outside the timed loop, so that the loop measures small updates only.
  surface.draw(vm->video(), 0, target, changed);
  int step = 0;
  for (auto _ : state) {
    // Both ends are the same point, so each line is one pixel. Step 0 draws at (40, 100) and (280,
    // 120); step 240 returns there with colours 240 and 241 instead of 0 and 1, so a revisited
    // pixel still changes.
    vm->screen().draw_line(40 + step % 240, 100, 40 + step % 240, 100, step % 256);
    vm->screen().draw_line(280 - step % 240, 120, 280 - step % 240, 120, (step + 1) % 256);
    ++step;
    changed.clear();
    surface.draw(vm->video(), 0, target, changed);
    benchmark::DoNotOptimize(target->pixels);
  }
  SDL_FreeSurface(target);
}
BENCHMARK(BM_SurfaceRoundFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvex::sdl
