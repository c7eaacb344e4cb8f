#pragma once
// Picture names of a level table that reach outside the data directory.

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::tool {

// How name leaves the directory it is opened in ("an absolute path", "a path that climbs out with
// .."), or nothing when it stays inside. The game opens such a name all the same: a level pack may
// share its pictures with another one.
std::optional<std::string> leaves_data_directory(std::string_view name);

}  // namespace quorvex::tool
