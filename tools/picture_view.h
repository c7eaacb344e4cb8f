#pragma once
// Pictures as people look at them: larger, and at the 4:3 of the screen the game was made for.

#include <cstddef>
#include <string>
#include <vector>

#include "devices/files/screen_dump.h"

namespace quorvex::tool {

constexpr int kMaxScale = 8;

// The option "--scale K" of the commands that draw pictures larger. Whether args[i] is it
// (with a value behind it); if so i moves onto K, which goes into scale when it is "1" to "8",
// and error says why it is not otherwise.
bool take_scale_option(const std::vector<std::string>& args, std::size_t& i, int& scale,
                       std::string& error);

// The image `scale` times as wide. With aspect, each row is 1.2 times as tall as a pixel is
// wide, as the screen showed 320 x 200 at 4:3: the height becomes scale x width x 3 / 4
// (320 x 200 becomes 320 x 240 per scale unit). Columns are repeated; rows are resampled by
// area, each output row the average of the source rows it covers weighted by how much of
// each it covers, so that no row of the picture is drawn taller than its neighbours. When
// 1.2 x scale is whole (scale 5) that is plain repetition and no colour is mixed.
RgbImage scaled_view(const RgbImage& image, int scale, bool aspect);

}  // namespace quorvex::tool
