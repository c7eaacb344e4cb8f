#pragma once
// The level table as a computer player is handed it: the rows the game itself will read.

#include <filesystem>
#include <vector>

#include "match/level_record.h"

namespace quorvex {

// The rows of quorvex.lev in `dir` as the game's reader reads them, or none when it refuses
// the file: the game then ends with its own report of why.
std::vector<LevelRecord> level_rows(const std::filesystem::path& dir);

}  // namespace quorvex
