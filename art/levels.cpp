#include "art/levels.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "art/canvas.h"
#include "art/hash.h"
#include "art/lettering.h"
#include "art/style.h"

namespace quorvex::art {

namespace {

constexpr int W = Canvas::width, H = Canvas::height;
constexpr double pi = 3.14159265358979323846;

// How a material's face is patterned.
enum class Texture { plain, bricks, rivets, waves, speckles };

// Eight shades of one obstacle material, darkest first, at entries first to first + 7.
struct Material {
  Rgb666 dark, base, light;
  Texture texture = Texture::plain;
};
constexpr int wall_first = 1;   // the level's main material
constexpr int trim_first = 9;   // a second one, for contrast
constexpr int rim_colour = 17;  // the field's edge

// A shape on the field: true where the obstacle is.
using Shape = Mask;

void rect(Shape& s, int x1, int y1, int x2, int y2) {
  for (int y = std::max(0, y1); y <= std::min(H - 1, y2); ++y)
    for (int x = std::max(0, x1); x <= std::min(W - 1, x2); ++x) s.set(x, y);
}

void disc(Shape& s, double cx, double cy, double r) {
  for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
    for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
      if (std::hypot(x - cx, y - cy) <= r) s.set(x, y);
}

// A ring of thickness t around (cx, cy) at radius r, open where the angle (degrees, 0 to the
// right, clockwise on the screen) is within half_gap of one of the gaps.
void ring(Shape& s, double cx, double cy, double r, double t, std::initializer_list<double> gaps,
          double half_gap) {
  for (int y = int(cy - r - t) - 1; y <= int(cy + r + t) + 1; ++y) {
    for (int x = int(cx - r - t) - 1; x <= int(cx + r + t) + 1; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (std::abs(d - r) > t / 2) continue;
      double a = std::atan2(y - cy, x - cx) * 180 / pi;
      if (a < 0) a += 360;
      bool open = false;
      for (const double g : gaps) {
        double diff = std::fmod(std::abs(a - g), 360.0);
        if (diff > 180) diff = 360 - diff;
        if (diff < half_gap) open = true;
      }
      if (!open) s.set(x, y);
    }
  }
}

// The shade of a face pixel, 2 to 5, for a texture; depth counts the rows from the top edge.
int face_shade(Texture texture, int x, int y, int depth) {
  switch (texture) {
    case Texture::plain:
      return 4;
    case Texture::bricks:
      return (y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0) ? 2 : (y % 8 == 1 ? 5 : 4);
    case Texture::rivets:
      // A row of rivets three pixels below each top edge.
      if (depth == 3 && x % 12 == 6) return 5;
      if (depth == 4 && x % 12 == 7) return 2;
      return 4;
    case Texture::waves:
      return 3 + static_cast<int>(std::floor((y + 2.5 * std::sin(x / 7.0)) / 3.0)) % 3;
    case Texture::speckles: {
      const std::uint32_t h = hash32(static_cast<std::uint32_t>(y * W + x)) % 23;
      return h == 0 ? 5 : h == 1 ? 3 : 4;
    }
  }
  return 4;
}

// Bevelled like a raised block lit from the top left: two pixels of light along the top and
// left edges, two of shade along the bottom and right, the patterned face between.
void paint(Canvas& c, const Shape& s, int first, Texture texture) {
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (!s.at(x, y)) continue;
      const auto in = [&](int dx, int dy) {
        const int px = x + dx, py = y + dy;
        // The screen's edge does not cut a block: it goes on beyond it.
        if (px < 0 || py < 0 || px >= W || py >= H) return true;
        return s.at(px, py);
      };
      int depth = 0;
      while (depth < 5 && in(0, -depth - 1)) ++depth;
      int k = face_shade(texture, x, y, depth);
      if (!in(1, 0) || !in(0, 1))
        k = 0;
      else if (!in(-1, 0) || !in(0, -1))
        k = 7;
      else if (!in(2, 0) || !in(0, 2) || !in(1, 1))
        k = 1;
      else if (!in(-2, 0) || !in(0, -2) || !in(-1, -1))
        k = 6;
      c.plot(x, y, first + k);
    }
  }
}

struct Design {
  const char* file;
  const char* title;
  int x1, y1, x2, y2, heading1, heading2;
  Rgb666 field;
  Material wall, trim;
  std::function<void(Shape& wall, Shape& trim)> draw;
};

constexpr Material steel{rgb(6, 10, 22), rgb(20, 28, 44), rgb(44, 52, 63), Texture::rivets};
constexpr Material teal{rgb(2, 14, 14), rgb(8, 34, 34), rgb(30, 60, 56)};
constexpr Material violet{rgb(10, 4, 22), rgb(26, 14, 44), rgb(48, 38, 63)};
constexpr Material moss{rgb(4, 12, 4), rgb(14, 30, 12), rgb(36, 54, 28), Texture::speckles};
constexpr Material slate{rgb(10, 10, 12), rgb(26, 26, 30), rgb(48, 48, 52), Texture::bricks};
constexpr Material ice{rgb(8, 20, 30), rgb(24, 42, 54), rgb(50, 62, 63)};
constexpr Material water{rgb(4, 10, 26), rgb(10, 24, 44), rgb(30, 48, 63), Texture::waves};

const std::vector<Design>& designs() {
  static const std::vector<Design> all = {
      {"level01.zpk", "Open Field", 40, 100, 280, 100, 3, 7, rgb(2, 3, 9), steel, ice,
       [](Shape&, Shape& t) {
         // Nothing in the way: only brackets in the corners, to frame the field.
         for (const int x : {6, W - 7})
           for (const int y : {6, H - 7}) {
             const int sx = x < W / 2 ? 1 : -1, sy = y < H / 2 ? 1 : -1;
             rect(t, std::min(x, x + sx * 20), std::min(y, y + sy * 3), std::max(x, x + sx * 20),
                  std::max(y, y + sy * 3));
             rect(t, std::min(x, x + sx * 3), std::min(y, y + sy * 14), std::max(x, x + sx * 3),
                  std::max(y, y + sy * 14));
           }
       }},
      {"level02.zpk", "Twin Gears", 40, 100, 280, 100, 3, 7, rgb(3, 2, 9), violet, steel,
       [](Shape& w, Shape& t) {
         // Two cogwheels with steel hubs.
         for (const int cx : {106, 214}) {
           disc(w, cx, 100, 24);
           for (int k = 0; k < 12; ++k) {
             const double a = k * pi / 6;
             disc(w, cx + 24 * std::cos(a), 100 + 24 * std::sin(a), 4.5);
           }
           disc(t, cx, 100, 10);
         }
       }},
      {"level03.zpk", "The Cross", 40, 30, 280, 170, 3, 7, rgb(2, 6, 8), teal, slate,
       [](Shape& w, Shape& t) {
         rect(w, 154, 36, 166, 88);
         rect(w, 154, 112, 166, 164);
         rect(w, 88, 94, 148, 106);
         rect(w, 172, 94, 232, 106);
         rect(t, 152, 92, 168, 108);
       }},
      {"level04.zpk", "Islands", 24, 24, 296, 176, 3, 7, rgb(1, 5, 10), moss, slate,
       [](Shape& w, Shape& t) {
         // Islands grown from a few hills each, their coasts where the hills' pull reaches a
         // threshold, so that they come out round and soft; a rock or two on the larger ones.
         const int centres[][2] = {{90, 70},   {162, 52},  {236, 74},  {72, 142},
                                   {152, 122}, {240, 142}, {120, 178}, {206, 24}};
         std::vector<std::array<double, 3>> hills;
         for (std::uint32_t i = 0; i < 8; ++i) {
           const int n = 2 + static_cast<int>(hash32(i * 13 + 7) % 3);
           for (int k = 0; k < n; ++k) {
             const double dx = double(hash32(i * 13 + 2 * k) % 25) - 12;
             const double dy = double(hash32(i * 13 + 2 * k + 1) % 15) - 7;
             hills.push_back({centres[i][0] + dx, centres[i][1] + dy, 7.5 + k % 2 * 3});
           }
           if (n >= 3) disc(t, centres[i][0] - 3, centres[i][1] - 2, 3.5);
         }
         for (int y = 0; y < H; ++y) {
           for (int x = 0; x < W; ++x) {
             double pull = 0;
             for (const auto& [hx, hy, r] : hills) {
               const double d2 = (x - hx) * (x - hx) + (y - hy) * (y - hy);
               pull += r * r / std::max(d2, 1.0);
             }
             if (pull >= 1.0) w.set(x, y);
           }
         }
       }},
      {"level05.zpk", "Spiral", 30, 30, 290, 170, 5, 1, rgb(5, 2, 8), violet, ice,
       [](Shape& w, Shape& t) {
         // One arm winding out from a jewel in the middle, 22 pixels between its turns.
         for (double a = 0; a < 2 * pi * 3.2; a += 0.004) {
           const double r = 8 + 22 * a / (2 * pi);
           disc(w, 160 + r * std::cos(a), 100 + r * std::sin(a) * 0.9, 2.2);
         }
         disc(t, 160, 100, 5);
       }},
      {"level06.zpk", "The Maze", 16, 16, 304, 182, 3, 7, rgb(2, 4, 6), slate, teal,
       [](Shape& w, Shape& t) {
         // A maze of 10 x 6 rooms, grown by a walk that never revisits a room, then opened
         // up so that there are ways round: a duel needs loops, not dead ends only.
         constexpr int cols = 10, rows = 6, cw = 32, ch = 33;
         bool right_wall[rows][cols], down_wall[rows][cols], seen[rows][cols] = {};
         for (auto& r : right_wall)
           for (bool& b : r) b = true;
         for (auto& r : down_wall)
           for (bool& b : r) b = true;
         std::vector<std::pair<int, int>> stack{{0, 0}};
         seen[0][0] = true;
         std::uint32_t n = 7;
         while (!stack.empty()) {
           const auto [r, cc] = stack.back();
           std::pair<int, int> next[4];
           int count = 0;
           if (r > 0 && !seen[r - 1][cc]) next[count++] = {r - 1, cc};
           if (r < rows - 1 && !seen[r + 1][cc]) next[count++] = {r + 1, cc};
           if (cc > 0 && !seen[r][cc - 1]) next[count++] = {r, cc - 1};
           if (cc < cols - 1 && !seen[r][cc + 1]) next[count++] = {r, cc + 1};
           if (count == 0) {
             stack.pop_back();
             continue;
           }
           const auto [nr, nc] = next[hash32(n++) % count];
           if (nr == r)
             right_wall[r][std::min(cc, nc)] = false;
           else
             down_wall[std::min(r, nr)][cc] = false;
           seen[nr][nc] = true;
           stack.push_back({nr, nc});
         }
         for (int r = 0; r < rows; ++r)
           for (int cc = 0; cc < cols; ++cc)
             if (hash32(n++) % 4 == 0) (hash32(n++) % 2 ? right_wall : down_wall)[r][cc] = false;
         // Both starts run along an open stretch of three rooms.
         right_wall[0][0] = right_wall[0][1] = false;
         right_wall[rows - 1][cols - 2] = right_wall[rows - 1][cols - 3] = false;
         for (int r = 0; r < rows; ++r) {
           for (int cc = 0; cc < cols; ++cc) {
             const int x = cc * cw, y = r * ch;
             if (cc < cols - 1 && right_wall[r][cc])
               rect(w, x + cw - 3, y - 3, x + cw + 2, y + ch + 2);
             if (r < rows - 1 && down_wall[r][cc])
               rect(w, x - 3, y + ch - 3, x + cw + 2, y + ch + 2);
           }
         }
         // A post wherever walls meet.
         for (int r = 1; r < rows; ++r) {
           for (int cc = 1; cc < cols; ++cc) {
             if (right_wall[r - 1][cc - 1] || right_wall[r][cc - 1] || down_wall[r - 1][cc - 1] ||
                 down_wall[r - 1][cc])
               rect(t, cc * cw - 4, r * ch - 4, cc * cw + 3, r * ch + 3);
           }
         }
       }},
      {"level07.zpk", "Corridors", 20, 18, 300, 182, 3, 7, rgb(6, 3, 3), steel, violet,
       [](Shape& w, Shape& t) {
         // Walls across the field, each open at alternate ends, and a pillar in every lane.
         for (int i = 0; i < 4; ++i) {
           const int y = 36 + i * 40;
           // Each wall ends in a round cap where the way round it opens.
           if (i % 2 == 0) {
             rect(w, 1, y, 266, y + 7);
             disc(w, 266, y + 3.5, 4.5);
           } else {
             rect(w, 54, y, 318, y + 7);
             disc(w, 54, y + 3.5, 4.5);
           }
         }
         for (int i = 0; i < 5; ++i) disc(t, 154 + (i % 2 ? 30 : -30), 18 + i * 40, 5);
       }},
      {"level08.zpk", "Rings", 20, 20, 300, 180, 3, 7, rgb(3, 2, 10), ice, violet,
       [](Shape& w, Shape& t) {
         ring(w, 160, 100, 34, 5, {0, 180}, 14);
         ring(w, 160, 100, 58, 5, {90, 270}, 10);
         ring(w, 160, 100, 82, 5, {45, 135, 225, 315}, 8);
         disc(t, 160, 100, 9);
       }},
      {"level09.zpk", "Pinball", 20, 100, 300, 100, 3, 7, rgb(4, 2, 6), teal, ice,
       [](Shape& w, Shape& t) {
         // Pins in staggered rows; the middle lane stays clear for the starts.
         for (int row = 0; row < 9; ++row) {
           const int y = 12 + row * 22;
           if (std::abs(y - 100) < 14) continue;
           for (int x = (row % 2 ? 36 : 22); x < W - 12; x += 28) disc(w, x, y, 4.5);
         }
         for (const int x : {80, 160, 240}) disc(t, x, 100, 6);
       }},
      {"level10.zpk", "Ring Road", 12, 100, 308, 100, 1, 5, rgb(6, 2, 4), slate, water,
       [](Shape& w, Shape& t) {
         // A block fills the middle, with teeth reaching out into the road around it.
         rect(w, 58, 46, 262, 154);
         for (int i = 0; i < 5; ++i) {
           const int x = 78 + i * 40;
           rect(w, x, 28, x + 6, 46);
           rect(w, x + 20, 154, x + 26, 172);
         }
         rect(w, 40, 70, 58, 76);
         rect(w, 262, 124, 280, 130);
         rect(t, 76, 64, 244, 136);
       }},
  };
  return all;
}

Palette level_palette(const Design& d) {
  Palette p;
  p.set(field_colour, d.field);
  p.ramp(wall_first, 8, {d.wall.dark, d.wall.base, d.wall.light});
  p.ramp(trim_first, 8, {d.trim.dark, d.trim.base, d.trim.light});
  p.set(rim_colour, rgb(36, 40, 58));
  p.set(player1_trail, style::player1_colour);
  p.set(player2_trail, style::player2_colour);
  p.set(message_colour, rgb(63, 63, 63));
  return p;
}

}  // namespace

std::vector<LevelRecord> level_records() {
  std::vector<LevelRecord> rows;
  for (const Design& d : designs()) {
    rows.push_back({d.file, float(d.x1), float(d.y1), float(d.x2), float(d.y2), float(d.heading1),
                    float(d.heading2), float(player1_trail), float(player2_trail), d.title});
  }
  return rows;
}

GifImage level_picture(std::size_t number) {
  if (number < 1 || number > designs().size()) throw std::out_of_range("no such level");
  const Design& d = designs()[number - 1];
  Canvas c(level_palette(d));
  Shape wall(W, H), trim(W, H);
  d.draw(wall, trim);
  // The trim sits on top of the walls.
  for (std::size_t i = 0; i < wall.bits.size(); ++i)
    if (trim.bits[i]) wall.bits[i] = 0;
  paint(c, wall, wall_first, d.wall.texture);
  paint(c, trim, trim_first, d.trim.texture);
  // The field's edge: column 0 and row 0 lie outside it; on the right and at the bottom the
  // last column and row are the border the worms meet.
  c.frame(0, 0, W - 1, H - 1, rim_colour);
  return c.picture();
}

std::string level_table_text() {
  std::string out = std::to_string(designs().size()) + "\r\n";
  for (const LevelRecord& r : level_records()) {
    const auto n = [](float v) { return std::to_string(static_cast<int>(v)); };
    out += r.picture_name + "," + n(r.start_x1) + "," + n(r.start_y1) + "," + n(r.start_x2) + "," +
           n(r.start_y2) + "\r\n";
    out += n(r.heading1) + "," + n(r.heading2) + "," + n(r.colour1) + "," + n(r.colour2) + "," +
           r.title + "\r\n";
  }
  return out;
}

}  // namespace quorvex::art
