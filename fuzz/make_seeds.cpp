// Writes a few small pictures made by our writer into the directory named on the command
// line, as the fuzzer's starting corpus.

#include <cstdio>
#include <filesystem>
#include <string>

#include "gif/gif_writer.h"

// Each row of a fixed table becomes one image with computed pixels and palette, so every run
// starts from the same data; the first failed write ends it with status 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_fuzz_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  struct Seed {
    const char* name;
    int width, height, colours;
    bool interlaced;
  } seeds[] = {{"tiny", 3, 2, 2, false},      {"interlaced", 9, 11, 4, true},
               {"noise", 40, 30, 256, false}, {"no-table", 16, 5, 0, true},
               {"wide", 330, 2, 16, false},   {"three-rows", 5, 3, 8, true}};
  // Carried from picture to picture, so reordering the seeds changes their noise.
  unsigned state = 12345;
  for (const Seed& s : seeds) {
    quorvex::GifImage image;
    image.left = 7;
    image.top = 190;
    image.width = s.width;
    image.height = s.height;
    image.interlaced = s.interlaced;
    // With no palette the modulus must still not be zero.
    const int range = s.colours == 0 ? 256 : s.colours;
    for (int i = 0; i < s.width * s.height; ++i) {
      state = state * 1103515245u + 12345u;
      // Every fifth pixel is noise, the rest form runs: with range 4, i = 29 gives 29 / 7 = 4,
      // wrapped to 0.
      image.pixels.push_back(static_cast<std::uint8_t>((i % 5 == 0 ? state >> 16 : i / 7) % range));
    }
    for (int i = 0; i < s.colours; ++i) {
      // Components stay within 0 to 63, so entry 64 repeats entry 0.
      image.palette.push_back(
          {static_cast<std::uint8_t>(i % 64), 0, static_cast<std::uint8_t>(63 - i % 64)});
    }
    const std::string error = quorvex::write_gif87a(dir / (std::string(s.name) + ".gif"), image);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
