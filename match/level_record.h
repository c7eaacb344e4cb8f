#pragma once
// One row of the level table: a level's picture, both worms' starts and colours, its title.

#include <string>

namespace quorvex {

struct LevelRecord {
  std::string picture_name;
  float start_x1 = 0, start_y1 = 0;
  float start_x2 = 0, start_y2 = 0;
  float heading1 = 0, heading2 = 0;
  float colour1 = 0, colour2 = 0;
  std::string title;
};

}  // namespace quorvex
