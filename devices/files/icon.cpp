/*
 * Computes the icon from geometry at any size, with no stored bitmap. icon_rgba takes a grid of
 * points in each pixel and averages what sample returns for them. sample builds a point's colour
 * from the bottom layer up, deciding by distance to a shape whether that shape covers the point
 * and blending with over. Colours are doubles from 0 to 1, not multiplied by alpha, until the last
 * step makes bytes of them. No state is kept between calls.
 */
#include "devices/files/icon.h"

#include <algorithm>
#include <cmath>

namespace quorvex {

namespace {

struct Point {
  double x, y;
};

// Projects p onto the line through a and b and clamps t to the segment, which rounds the ends of a
// stroke. For a (0, 0), b (2, 0) and p (3, 0), t is 1.5, clamped to 1, and the distance is 1. A
// segment of no length counts as the point a, which avoids dividing by zero.
double segment_distance(Point p, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  const double t =
      len2 == 0 ? 0 : std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

template <std::size_t N>
double path_distance(Point p, const Point (&path)[N]) {
  double d = 1e9;
  for (std::size_t i = 0; i + 1 < N; ++i)
    d = std::min(d, segment_distance(p, path[i], path[i + 1]));
  return d;
}

struct Rgba {
  double r, g, b, a;
};

// The sums are weighted by alpha and divided by the resulting alpha, so the result is again not
// premultiplied. Two fully transparent colours would divide by zero, hence the early return.
Rgba over(Rgba top, Rgba below) {
  const double a = top.a + below.a * (1 - top.a);
  if (a == 0) return {0, 0, 0, 0};
  return {(top.r * top.a + below.r * below.a * (1 - top.a)) / a,
          (top.g * top.a + below.g * below.a * (1 - top.a)) / a,
          (top.b * top.a + below.b * below.a * (1 - top.a)) / a, a};
}

// The icon on a unit square, (0, 0) top left, at one point.
Rgba sample(Point p) {
  // A rounded tile, night blue at the top to violet at the bottom.
  const double radius = 0.18;
  // qx and qy say how far p lies outside an inner square of half-side 0.32. Near a corner, (0.01,
  // 0.01) gives 0.17 twice, a distance of 0.24, so it is cut off; (0.01, 0.5) gives 0.17 and
  // stays.
  const double qx = std::max(std::abs(p.x - 0.5) - (0.5 - radius), 0.0);
  const double qy = std::max(std::abs(p.y - 0.5) - (0.5 - radius), 0.0);
  if (std::hypot(qx, qy) > radius) return {0, 0, 0, 0};
  Rgba c{0.02 + 0.25 * p.y, 0.02 + 0.04 * p.y, 0.12 + 0.35 * p.y, 1};
  // Two worms turning at the game's 45 degrees, heads towards each other.
  const Point yellow[] = {{0.12, 0.86}, {0.30, 0.86}, {0.42, 0.74}, {0.42, 0.40}, {0.30, 0.28}};
  const Point pink[] = {{0.88, 0.14}, {0.70, 0.14}, {0.58, 0.26}, {0.58, 0.60}, {0.70, 0.72}};
  const struct {
    const Point (&path)[5];
    Rgba colour;
  } worms[] = {{yellow, {1.0, 0.92, 0.2, 1}}, {pink, {1.0, 0.35, 0.82, 1}}};
  for (const auto& w : worms) {
    const double d = path_distance(p, w.path);
    // Squared below for a soft falloff: halfway out, at d = 0.055, glow is 0.5 and the alpha 0.45
    // * 0.25 = 0.1125.
    const double glow = std::max(0.0, 1 - d / 0.11);
    c = over({w.colour.r, w.colour.g, w.colour.b, 0.45 * glow * glow}, c);
    if (d < 0.05) c = over(w.colour, c);
    if (d < 0.018) c = over({1, 1, 0.9, 1}, c);
    // A path runs from tail to head. Its last two points must differ, as len divides below.
    const Point head = w.path[4], neck = w.path[3];
    const double h = std::hypot(p.x - head.x, p.y - head.y);
    if (h < 0.075) c = over(w.colour, c);
    // Two eyes looking the way the worm goes.
    const double len = std::hypot(head.x - neck.x, head.y - neck.y);
    const double ux = (head.x - neck.x) / len, uy = (head.y - neck.y) / len;
    // (-uy, ux) is the heading turned a quarter, so the two signs put one eye on each side of it.
    for (const double side : {-1.0, 1.0}) {
      const Point eye{head.x + ux * 0.025 - uy * 0.032 * side,
                      head.y + uy * 0.025 + ux * 0.032 * side};
      if (std::hypot(p.x - eye.x, p.y - eye.y) < 0.016) c = {0.05, 0.02, 0.1, 1};
    }
  }
  return c;
}

}  // namespace

std::vector<std::uint8_t> icon_rgba(int size) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  constexpr int n = 4;  // samples a pixel, each way
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          const Rgba s = sample({(x + (i + 0.5) / n) / size, (y + (j + 0.5) / n) / size});
          // Weighting by alpha keeps the black of transparent samples out of the edge colours.
          // With 8 of 16 samples opaque, the colour stays that of the opaque ones and alpha
          // becomes 0.5, stored as 128.
          r += s.r * s.a, g += s.g * s.a, b += s.b * s.a, a += s.a;
        }
      }
      const auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      std::uint8_t* px = &out[(static_cast<std::size_t>(y) * size + x) * 4];
      px[0] = byte(a > 0 ? r / a : 0);
      px[1] = byte(a > 0 ? g / a : 0);
      px[2] = byte(a > 0 ? b / a : 0);
      px[3] = byte(a / (n * n));
    }
  }
  return out;
}

}  // namespace quorvex
