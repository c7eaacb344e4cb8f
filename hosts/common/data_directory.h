#pragma once
// Where the game and the tool read the data files from, and why there, for --verbose and for
// the player whose game cannot find them: both look alike, so that a command of the tool finds
// what the game plays.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvex {

struct DataDirectory {
  std::filesystem::path path;
  std::string why;     // "given with --data", "the current directory holds quorvex.lev", ...
  bool found = false;  // false: no directory with quorvex.lev, the current one is used
};

// given when --data named it; else the current directory when it holds the level table;
// else data/ beside the binary (a build tree), or ../share/quorvex (an installed game); else
// the current directory, where the missing files will be reported. `option` is the program's
// option that names the directory, for the reasons.
DataDirectory choose_data_directory(const std::filesystem::path& given,
                                    const std::filesystem::path& binary_dir,
                                    std::string_view option = "--data");

// The directory of the running binary (argv0 where the system does not say).
std::filesystem::path binary_directory(const char* argv0);

}  // namespace quorvex
