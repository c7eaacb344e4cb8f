#pragma once
// Every data file of the game, written into one directory.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvex::art {

// The names make_data writes, in the order it writes them (the level table last).
std::vector<std::string> data_file_names();

// Writes all of them into dir (which must exist), each to a temporary name beside it and
// renamed into place. An empty string on success, else "cannot write PATH: REASON" or the
// file that could not be made and why.
std::string make_data(const std::filesystem::path& dir);

// The icon's PNG file beside the data.
inline constexpr const char* icon_file_name = "quorvex.png";
inline constexpr int icon_file_size = 128;

}  // namespace quorvex::art
