// A whole picture load, file to screen: load_picture of a 320 x 200, 256-colour picture on the
// virtual machine, against the reference decoder's DGifSlurp of the same file, and the ratio of the
// two measured side by side.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "gif/gif_writer.h"
#include "hosts/virtual/virtual_host.h"
#include "pictures/picture_loader.h"
#include "platform/fatal_error.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

// A picture of the kind the game shows: smooth diagonal shading in bands of hue, with noise
// of a few steps on top, so that the LZW strings stay short and the table fills and clears
// several times, as in a dithered photograph.
GifImage bench_image() {
  GifImage image;
  image.width = 320;
  image.height = 200;
  std::mt19937 random(1234);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int shade = (x / 2 + y / 3 + static_cast<int>(random() % 6)) % 64;
      const int band = (x / 80 + y / 100) % 4;
      image.pixels.push_back(static_cast<std::uint8_t>(band * 64 + shade));
    }
  }
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i % 64);
    const int band = i / 64;
    image.palette.push_back({band == 1 ? std::uint8_t(63 - v) : v, band == 2 ? std::uint8_t(63) : v,
                             band == 3 ? std::uint8_t(20) : v});
  }
  return image;
}

// The bench picture in a temporary directory of its own, removed at the end.
class BenchPicture {
 public:
  BenchPicture() {
    dir_ = fs::temp_directory_path() / ("quorvex-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    const std::string error = write_gif87a(dir_ / "bench.gif", bench_image());
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    bytes_ = static_cast<std::int64_t>(fs::file_size(dir_ / "bench.gif"));
  }
  ~BenchPicture() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  std::string file() const { return (dir_ / "bench.gif").string(); }
  std::int64_t bytes() const { return bytes_; }

 private:
  fs::path dir_;
  std::int64_t bytes_ = 0;
};

const BenchPicture& picture() {
  static const BenchPicture p;
  return p;
}

bool load_ours(virt::VirtualMachine& vm) {
  return run_program(vm.machine(), [](Machine& m) { load_picture(m, "bench.gif"); }) == 0;
}

void BM_LoadPicture(benchmark::State& state) {
  virt::VirtualMachine vm;
  vm->set_directory(picture().dir());
  for (auto _ : state) {
    if (!load_ours(vm)) state.SkipWithError("load_picture failed");
    benchmark::DoNotOptimize(vm->video().graphics());
  }
  state.counters["file_bytes"] = static_cast<double>(picture().bytes());
}
BENCHMARK(BM_LoadPicture)->Unit(benchmark::kMicrosecond);

bool slurp(const std::string& file, std::uint8_t& first_pixel) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (gif == nullptr) return false;
  const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
  if (ok) first_pixel = gif->SavedImages[0].RasterBits[0];
  DGifCloseFile(gif, &error);
  return ok;
}

void BM_GiflibSlurp(benchmark::State& state) {
  std::uint8_t first = 0;
  for (auto _ : state) {
    if (!slurp(picture().file(), first)) state.SkipWithError("DGifSlurp failed");
    benchmark::DoNotOptimize(first);
  }
}
BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMicrosecond);

// Both decoders in turn on every iteration, so that clock speed and cache state drift alike
// for both; the counter is our time over theirs (the goal: at most 1).
void BM_LoadPictureOverGiflib(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  virt::VirtualMachine vm;
  vm->set_directory(picture().dir());

  // Both must see the same picture before their times mean anything.
  int error = 0;
  GifFileType* gif = DGifOpenFileName(picture().file().c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK || !load_ours(vm)) {
    state.SkipWithError("a decoder failed on the bench picture");
    return;
  }
  for (std::size_t i = 0; i < VideoMemory::visible_size; ++i) {
    if (gif->SavedImages[0].RasterBits[i] != vm->video().pixel(i)) {
      state.SkipWithError("the decoders disagree on the bench picture");
      DGifCloseFile(gif, &error);
      return;
    }
  }
  DGifCloseFile(gif, &error);

  clock::duration ours{}, theirs{};
  std::uint8_t first = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    load_ours(vm);
    const auto t1 = clock::now();
    slurp(picture().file(), first);
    const auto t2 = clock::now();
    ours += t1 - t0;
    theirs += t2 - t1;
    benchmark::DoNotOptimize(first);
  }
  state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() /
                              static_cast<double>(state.iterations());
  state.counters["giflib_us"] = std::chrono::duration<double, std::micro>(theirs).count() /
                                static_cast<double>(state.iterations());
  state.counters["ours_over_giflib"] =
      std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
}
BENCHMARK(BM_LoadPictureOverGiflib)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvex
