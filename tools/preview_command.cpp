// quorvex-tool preview: a level as its author wants to see it before playing it: the picture
// at the screen's 4:3, where each worm starts, which way it sets off and in which colour.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/files/screen_dump.h"
#include "devices/video/rgb666.h"
#include "flow/level_table.h"
#include "hosts/virtual/virtual_host.h"
#include "match/match.h"
#include "match/worm.h"
#include "pictures/picture_loader.h"
#include "platform/byte_source.h"
#include "platform/fatal_error.h"
#include "platform/font_8x8.h"
#include "platform/numbers.h"
#include "tools/commands.h"
#include "tools/game_on_vm.h"
#include "tools/picture_view.h"

namespace quorvex::tool {

namespace {

// How far each worm's heading is drawn: its trail after 30 frames, the start included.
constexpr int kHeadingPixels = 30;
constexpr int kDefaultScale = 2;

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Drawing on the finished view, in its own pixels.
class Overlay {
 public:
  explicit Overlay(RgbImage& image) : image_(image) {}

  void put(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    std::uint8_t* p = image_.rgb.data() + (static_cast<std::size_t>(y) * image_.width + x) * 3;
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }

  // The rows from top to bottom at a quarter of their brightness, so that text reads on
  // any picture.
  void darken(int top, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, image_.height); ++y) {
      std::uint8_t* p = image_.rgb.data() + static_cast<std::size_t>(y) * image_.width * 3;
      for (int i = 0; i < image_.width * 3; ++i) p[i] = static_cast<std::uint8_t>(p[i] / 4);
    }
  }

  // A ring of radius r around (cx, cy), `width` pixels wide, edged on both sides by one
  // pixel of the edge colour.
  void ring(double cx, double cy, double r, double width, Colour core, Colour edge) {
    const int reach = static_cast<int>(std::ceil(r + width / 2 + 1));
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
      for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
        const double off = std::abs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - r);
        if (off <= width / 2) {
          put(x, y, core);
        } else if (off <= width / 2 + 1) {
          put(x, y, edge);
        }
      }
    }
  }

  // Code page 437 text from (x, y), each font pixel a square of `size`; with an edge, each
  // glyph is first drawn in it one pixel off in the eight directions.
  void text(int x, int y, const std::string& s, int size, Colour ink,
            std::optional<Colour> edge = std::nullopt) {
    if (edge) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx != 0 || dy != 0) glyphs(x + dx, y + dy, s, size, *edge);
        }
      }
    }
    glyphs(x, y, s, size, ink);
  }

 private:
  void glyphs(int x, int y, const std::string& s, int size, Colour ink) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto& rows = font_8x8[static_cast<unsigned char>(s[i])];
      for (int gy = 0; gy < 8 * size; ++gy) {
        for (int gx = 0; gx < 8 * size; ++gx) {
          if (rows[gy / size] & (0x80 >> (gx / size))) {
            put(x + static_cast<int>(i) * 8 * size + gx, y + gy, ink);
          }
        }
      }
    }
  }

  RgbImage& image_;
};

int fail(const std::string& why) {
  std::fprintf(stderr, "quorvex-tool preview: %s\n", why.c_str());
  return 1;
}

}  // namespace

int preview_command(const Args& args) {
  std::vector<std::string> names;
  int scale = kDefaultScale;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (std::string error; take_scale_option(args, i, scale, error)) {
      if (!error.empty()) return usage_error("preview", error);
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return usage_error("preview", "unknown option '" + args[i] + "'");
    } else {
      names.push_back(args[i]);
    }
  }
  if (names.size() != 3 || names[0].empty()) {
    return usage_error("preview", "needs a LEVELFILE, a level number and an OUT.png");
  }
  const std::filesystem::path level_file = names[0], out = names[2];
  if (!is_png_name(out)) return usage_error("preview", "OUT must end in .png");
  std::size_t number = 0;
  for (const char c : names[1]) {
    if (c < '0' || c > '9' || number > 100000) return usage_error("preview", "N is a level number");
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  if (names[1].empty()) return usage_error("preview", "N is a level number");

  LevelTable table;
  try {
    ByteSource file(open_for_reading(".", level_file.string()));
    ItemReader items(file);
    table = parse_level_table(items, {});
  } catch (const RuntimeError& e) {
    return fail(level_file.string() + ": " + fatal_report_text(e.message));
  }
  const std::size_t count = table.used_rows();
  if (number < 1 || number > count) {
    return usage_error("preview",
                       level_file.string() + " has " +
                           (count == 0 ? "no levels" : "levels 1 to " + std::to_string(count)) +
                           ", not " + names[1]);
  }
  const LevelRecord& level = table.rows[number];

  // Pictures are found where the game would run: beside the level table.
  std::filesystem::path dir = level_file.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  for (const auto& input : {level_file, dir / level.picture_name}) {
    if (std::filesystem::equivalent(input, out, ec)) {
      return usage_error("preview", "OUT " + out.string() + " is " + input.string() + " itself");
    }
  }

  // The round's start as the game makes it, then each worm's first frames of trail, worm 1
  // first.
  virt::VirtualMachine vm(tool_machine_options());
  vm->set_directory(dir);
  Worms worms;
  int trail_index[2] = {0, 0};
  const ToolRunProblem problem = run_for_tool(vm, [&](Machine& m) {
    start_round(m, worms, level);
    int n = 0;
    for (const WormState* w : {&worms.worm1, &worms.worm2}) {
      const float steps = kHeadingPixels - 1;
      m.screen().draw_line(w->x, w->y, w->x + steps * w->dx, w->y + steps * w->dy, w->colour);
      // The index just drawn, which for colour -1 is the text colour of the moment.
      const int drawn = m.screen().read_pixel(w->x, w->y);
      trail_index[n++] = drawn >= 0 ? drawn : std::max(drawing_colour(w->colour), 0);
    }
  });
  if (!problem.message.empty()) {
    return fail("level " + std::to_string(number) + ": picture " + level.picture_name + ": " +
                problem.line());
  }

  RgbImage view = scaled_view(rgb_image(vm->video()), scale, true);
  Overlay overlay(view);
  const double row_height = static_cast<double>(view.height) / 200;
  const Colour white{255, 255, 255}, black{0, 0, 0};
  int n = 0;
  for (const WormState* w : {&worms.worm1, &worms.worm2}) {
    const Rgb666 c = vm->video().palette(static_cast<std::size_t>(trail_index[n]));
    const Colour trail{to_8_bits(c.red), to_8_bits(c.green), to_8_bits(c.blue)};
    // An edge that stands out from the trail colour, whatever the picture.
    const Colour edge = trail.r * 3 + trail.g * 6 + trail.b > 1280 ? black : white;
    // to_int16 as the game places them; both passed through it already when drawn.
    const double cx = (to_int16(w->x) + 0.5) * scale;
    const double cy = (to_int16(w->y) + 0.5) * row_height;
    overlay.ring(cx, cy, 5.0 * scale, scale, trail, edge);
    overlay.text(static_cast<int>(cx + 6 * scale), static_cast<int>(cy - 14 * scale),
                 std::to_string(++n), scale, trail, edge);
  }
  // The title at the foot of the view, as much of it as fits.
  const int line = 8 * scale, margin = 2 * scale;
  const std::string title = level.title.substr(0, static_cast<std::size_t>(view.width / line));
  const int top = view.height - line - 2 * margin;
  overlay.darken(top, view.height);
  overlay.text((view.width - static_cast<int>(title.size()) * line) / 2, top + margin, title, scale,
               white);

  const std::string error = write_png(out, view);
  if (!error.empty()) return fail(error);
  return 0;
}

}  // namespace quorvex::tool
