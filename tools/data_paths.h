#pragma once
// Where the tool's commands find their data and what they may not write over: the data
// folder found as the game finds it, picture names of a level table that reach outside it,
// outputs that are one of the command's inputs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/data_directory.h"

namespace quorvex::tool {

// How name leaves the directory it is opened in ("an absolute path", "a path that climbs out with
// .."), or nothing when it stays inside. The game opens such a name all the same: a level pack may
// share its pictures with another one.
std::optional<std::string> leaves_data_directory(std::string_view name);

// The data folder of a command: `given` with --dir, else where the game would look (the
// current folder with a level table, the data beside this binary, the installed share folder).
DataDirectory tool_data_directory(const std::optional<std::filesystem::path>& given);

// The input that writing `out` would replace, by device and inode rather than by name (a
// link, another spelling of the path), or nothing.
std::optional<std::filesystem::path> input_at(const std::filesystem::path& out,
                                              const std::vector<std::filesystem::path>& inputs);

}  // namespace quorvex::tool
