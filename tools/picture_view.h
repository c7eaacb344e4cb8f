#pragma once
// Pictures as people look at them: larger, and at the 4:3 of the screen the game was made for.

#include <optional>
#include <string>

#include "devices/files/screen_dump.h"

namespace quorvex::tool {

constexpr int kMaxScale = 8;

// "1" to "8" as a number; nullopt for anything else.
std::optional<int> parse_scale(const std::string& text);

// The image `scale` times as wide. With aspect, each row is 1.2 times as tall as a pixel is
// wide, as the screen showed 320 x 200 at 4:3: the height becomes scale x width x 3 / 4
// (320 x 200 becomes 320 x 240 per scale unit). Columns are repeated; rows are resampled by
// area, each output row the average of the source rows it covers weighted by how much of
// each it covers, so that no row of the picture is drawn taller than its neighbours. When
// 1.2 x scale is whole (scale 5) that is plain repetition and no colour is mixed.
RgbImage scaled_view(const RgbImage& image, int scale, bool aspect);

}  // namespace quorvex::tool
