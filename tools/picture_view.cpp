/*
 * Reads the scale option for the commands that draw pictures and enlarges an image by a whole
 * factor. Columns are copied, while each output row is an average of the source rows it overlaps.
 * The two are tied by the accepted range: a scale of at least 1 keeps the division by it valid.
 */
#include "tools/picture_view.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorvex::tool {

bool take_scale_option(const std::vector<std::string>& args, std::size_t& i, int& scale,
                       std::string& error) {
  // A "--scale" in last place is not taken; the callers then report it as an unknown option.
  if (args[i] != "--scale" || i + 1 >= args.size()) return false;
  const std::string& text = args[++i];
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kMaxScale) {
    error = "--scale takes a whole number from 1 to " + std::to_string(kMaxScale);
  } else {
    scale = text[0] - '0';
  }
  return true;
}

RgbImage scaled_view(const RgbImage& image, int scale, bool aspect) {
  RgbImage out;
  out.width = image.width * scale;
  out.height = aspect ? out.width * 3 / 4 : image.height * scale;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  // On a common scale of image.height x out.height units, source row i spans
  // [i x out.height, (i + 1) x out.height) and output row j spans [j x image.height, ...).
  const std::int64_t src_span = out.height, dst_span = image.height;
  std::vector<std::uint32_t> row(static_cast<std::size_t>(image.width) * 3);
  for (int j = 0; j < out.height; ++j) {
    const std::int64_t top = j * dst_span, bottom = top + dst_span;
    std::fill(row.begin(), row.end(), 0);
    for (auto i = static_cast<int>(top / src_span); i < image.height && i * src_span < bottom;
         ++i) {
      // From 200 rows to 240, output row 1 spans 200 to 400: source row 0 weighs 240 - 200 = 40
      // and row 1 weighs 400 - 240 = 160, together dst_span.
      const std::int64_t weight =
          std::min(bottom, (i + 1) * src_span) - std::max(top, i * src_span);
      const std::uint8_t* src = image.rgb.data() + static_cast<std::size_t>(i) * row.size();
      for (std::size_t k = 0; k < row.size(); ++k) {
        row[k] += static_cast<std::uint32_t>(weight) * src[k];
      }
    }
    std::uint8_t* dst = out.rgb.data() + static_cast<std::size_t>(j) * out.width * 3;
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t sum = row[static_cast<std::size_t>(x / scale) * 3 + c];
        // Adding half the divisor rounds to nearest.
        dst[x * 3 + c] = static_cast<std::uint8_t>((sum + dst_span / 2) / dst_span);
      }
    }
  }
  return out;
}

}  // namespace quorvex::tool
