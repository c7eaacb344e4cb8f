#pragma once
// A screen to paint the game's pictures on: a Machine in the 320x200 mode with the picture's
// palette, drawn with the machine's own operations and a few painter's helpers. What it shows
// at the end is the picture, palette and all.

#include <cstdint>
#include <string_view>

#include "art/palette.h"
#include "gif/gif_writer.h"
#include "platform/machine.h"
#include "platform/still_host.h"

namespace quorvex::art {

class Canvas {
 public:
  static constexpr int width = 320, height = 200;

  explicit Canvas(const Palette& palette);
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Machine& machine() { return machine_; }

  // Off the screen nothing is drawn and at() gives -1.
  void plot(int x, int y, int colour);
  int at(int x, int y) { return machine().screen().read_pixel(float(x), float(y)); }
  void box(int x1, int y1, int x2, int y2, int colour);
  void frame(int x1, int y1, int x2, int y2, int colour);
  void line(int x1, int y1, int x2, int y2, int colour);
  // Pixels whose centres lie within r of (cx, cy); a ring between r_inner and r_outer.
  void disc(double cx, double cy, double r, int colour);
  void ring(double cx, double cy, double r_inner, double r_outer, int colour);
  // Rows y1 to y2 run through colours first to first + count - 1, top to bottom.
  void vertical_ramp(int y1, int y2, int first, int count);
  // Changes every pixel of colour from in the box to colour to.
  void recolour(int x1, int y1, int x2, int y2, int from, int to);

  // Glyphs of the 8x8 face, strokes only: the picture shows between them.
  void text(int x, int y, std::string_view s, int colour);
  // The same with a shadow one pixel down and right, centred on the screen.
  void text_centred(int y, std::string_view s, int colour, int shadow);
  void text_shadowed(int x, int y, std::string_view s, int colour, int shadow);
  static int text_width(std::string_view s) { return 8 * static_cast<int>(s.size()); }

  // The screen as a picture file's image: 320x200 with all 256 colours.
  GifImage picture() { return capture_screen(machine().video()); }

 private:
  // Painting only draws: a wait is a fault of the painter's.
  StillHost host_;
  Machine machine_{host_};
};

}  // namespace quorvex::art
