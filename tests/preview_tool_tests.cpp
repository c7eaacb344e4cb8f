// render --scale/--aspect and preview, read back as the PNGs they write.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "test_pictures.h"
#include "test_support.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using quorvex::testing::run_tool;
using quorvex::testing::ScratchDir;
using quorvex::testing::write_small_picture;
using Rgb = std::array<int, 3>;

struct Png {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Png read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Png out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

constexpr Rgb kBlue{85, 85, 255};  // colour 9: 6-bit (21, 21, 63)
constexpr Rgb kBlack{0, 0, 0};

TEST(RenderView, ScaleRepeatsPixelsAndAnUpperCasePngNameIsAPng) {
  ScratchDir dir;
  write_small_picture(dir.path() / "pic.gif");
  ASSERT_EQ(run_tool("render pic.gif out.PNG --scale 3", dir.path()).status, 0);
  const Png png = read_png(dir.path() / "out.PNG");
  ASSERT_EQ(png.width, 960);
  ASSERT_EQ(png.height, 600);
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(png.at(300 + d, 150 + d), kBlue);
    EXPECT_EQ(png.at(300 + d, 153 + d), kBlack);
  }
}

TEST(RenderView, AspectGivesFourByThreeWithRowsMixedByTheShareTheyCover) {
  ScratchDir dir;
  write_small_picture(dir.path() / "pic.gif");
  ASSERT_EQ(run_tool("render pic.gif out.png --aspect", dir.path()).status, 0);
  const Png png = read_png(dir.path() / "out.png");
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 240);
  // Output row 60 lies inside source row 50; row 61 takes a fifth of it and four fifths of
  // row 51.
  EXPECT_EQ(png.at(110, 59), kBlack);
  EXPECT_EQ(png.at(110, 60), kBlue);
  EXPECT_EQ(png.at(110, 61), (Rgb{17, 17, 51}));
  EXPECT_EQ(png.at(99, 60), kBlack);

  // At scale 5 each source row is exactly six output rows: nothing is mixed.
  ASSERT_EQ(run_tool("render pic.gif big.png --aspect --scale 5", dir.path()).status, 0);
  const Png big = read_png(dir.path() / "big.png");
  ASSERT_EQ(big.width, 1600);
  ASSERT_EQ(big.height, 1200);
  EXPECT_EQ(big.at(550, 299), kBlack);
  for (int y = 300; y < 306; ++y) EXPECT_EQ(big.at(550, y), kBlue) << y;
  EXPECT_EQ(big.at(550, 306), kBlack);
}

class PreviewTool : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "data");
    write_small_picture(dir_.path() / "data" / "field.zpk");
    // Level 1: worm 1 at (40, 100) heading right in colour 14, worm 2 at (280, 150) heading
    // up in colour 12. Level 2 names a picture that is not there.
    dir_.write("data/quorvex.lev",
               "2\r\nfield.zpk,40,100,280,150,3,1,14,12,Open Field\r\n"
               "gone.zpk,40,100,280,150,3,1,14,12,Gone\r\n");
  }
  ScratchDir dir_;
};

TEST_F(PreviewTool, ShowsThePictureAtFourByThreeWithTheStartsTheirHeadingsAndTheTitle) {
  const auto r = run_tool("preview data/quorvex.lev 1 level.png --scale 1", dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Png png = read_png(dir_.path() / "level.png");
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 240);
  const Rgb yellow{255, 255, 0}, red{255, 0, 0};
  // The picture at 4:3: source row 50 is output row 60.
  EXPECT_EQ(png.at(110, 60), kBlue);
  // Worm 1's first 30 pixels, x 40 to 69 on source row 100 (output row 120), then nothing.
  EXPECT_EQ(png.at(55, 120), yellow);
  EXPECT_EQ(png.at(69, 120), yellow);
  EXPECT_EQ(png.at(75, 120), kBlack);
  // Worm 2 goes up from row 150 to row 121: output rows 180 down to 145.
  EXPECT_EQ(png.at(280, 160), red);
  EXPECT_EQ(png.at(280, 135), kBlack);
  // Each start is ringed in its colour, five pixels out.
  EXPECT_EQ(png.at(40, 115), yellow);
  EXPECT_EQ(png.at(280, 175), red);
  // The title in white on a darkened band at the foot.
  int white = 0;
  for (int y = 228; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) white += png.at(x, y) == Rgb{255, 255, 255};
  }
  EXPECT_GT(white, 40);

  ASSERT_EQ(run_tool("preview data/quorvex.lev 1 big.png", dir_.path()).status, 0);
  const Png big = read_png(dir_.path() / "big.png");
  EXPECT_EQ(big.width, 640);
  EXPECT_EQ(big.height, 480);
}

TEST_F(PreviewTool, RefusesWhatItCannotShowAndWritesNothing) {
  const struct {
    const char* args;
    int status;
    std::string message;
  } cases[] = {
      {"preview data/quorvex.lev 3 out.png", 2,
       "quorvex-tool preview: data/quorvex.lev has levels 1 to 2, not 3\n"},
      {"preview data/quorvex.lev 0 out.png", 2,
       "quorvex-tool preview: data/quorvex.lev has levels 1 to 2, not 0\n"},
      {"preview data/quorvex.lev x out.png", 2, "quorvex-tool preview: N is a level number\n"},
      {"preview data/quorvex.lev 1 out.raw", 2, "quorvex-tool preview: OUT must end in .png\n"},
      {"preview data/quorvex.lev 1", 2, "quorvex-tool preview: needs a LEVELFILE"},
      {"preview data/quorvex.lev 1 out.png --scale 0", 2,
       "quorvex-tool preview: --scale takes a whole number from 1 to 8\n"},
      {"preview data/quorvex.lev 2 out.png", 1,
       "quorvex-tool preview: level 2: picture gone.zpk: File not found"},
      {"preview none.lev 1 out.png", 1, "quorvex-tool preview: none.lev: File not found"},
      {"preview data/quorvex.lev 1 nowhere/out.png", 1,
       "quorvex-tool preview: cannot write nowhere/out.png: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const auto r = run_tool(c.args, dir_.path());
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << c.args;
    EXPECT_FALSE(fs::exists(dir_.path() / "out.png")) << c.args;
    EXPECT_FALSE(fs::exists(dir_.path() / "out.raw")) << c.args;
  }
}

}  // namespace
}  // namespace quorvex
