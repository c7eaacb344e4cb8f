// The longest melt the game makes, 2,500 steps, unpaced on the virtual machine, against the
// memory it must move: 2,500 x 2 copies of 49 rows of 49 bytes. BM_Melt2500 reports the
// ratio of the two as "x_memcpy"; the goal is at most 3.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "pictures/melt.h"

namespace quorvex {
namespace {

constexpr int kSteps = 2500;
constexpr int kSide = 49;

// The copies alone: each block out of a screen-sized buffer and back one row lower, at
// positions spread over the screen as the melt's are.
void copy_blocks(std::uint8_t* screen, std::uint8_t* block) {
  std::uint32_t s = 12345;
  for (int step = 0; step < kSteps; ++step) {
    s = s * 1103515245u + 12345u;
    const std::size_t x = (s >> 8) % 271, y = (s >> 20) % 151;
    for (int row = 0; row < kSide; ++row) {
      std::memcpy(block + row * kSide, screen + (y + row) * 320 + x, kSide);
    }
    for (int row = 0; row < kSide; ++row) {
      std::memcpy(screen + (y + 1 + row) * 320 + x, block + row * kSide, kSide);
    }
    benchmark::ClobberMemory();
  }
}

template <typename F>
double seconds_of(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration makes one melt and the copies alone, and the ratio is that of the fastest
// of each, which keeps other load on the machine out of it.
void BM_Melt2500(benchmark::State& state) {
  virt::VirtualMachine vm;
  vm->screen().set_graphics_mode();
  for (int i = 0; i < 64000; ++i) vm->screen().write_video_byte(i, i * 7 + i / 320);
  std::vector<std::uint8_t> screen(65536, 7);
  std::array<std::uint8_t, 6002> block{};
  double melt_best = 1e9, copies_best = 1e9;
  for (auto _ : state) {
    melt_best = std::min(melt_best, seconds_of([&] { melt(vm.machine(), kSteps, 0); }));
    state.PauseTiming();
    copies_best =
        std::min(copies_best, seconds_of([&] { copy_blocks(screen.data(), block.data()); }));
    benchmark::DoNotOptimize(screen.data());
    // A new tick, so that the next melt moves other blocks.
    for (int i = 0; i < 60; ++i) vm->clock().idle();
    state.ResumeTiming();
  }
  state.counters["x_memcpy"] = melt_best / copies_best;
  state.counters["memcpy_us"] = copies_best * 1e6;
}
BENCHMARK(BM_Melt2500)->Unit(benchmark::kMicrosecond);

void BM_MeltCopiesAlone(benchmark::State& state) {
  std::vector<std::uint8_t> screen(65536, 7);
  std::array<std::uint8_t, 6002> block{};
  for (auto _ : state) {
    copy_blocks(screen.data(), block.data());
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_MeltCopiesAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvex
