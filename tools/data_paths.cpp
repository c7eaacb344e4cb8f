#include "tools/data_paths.h"

#include <filesystem>

namespace quorvex::tool {

std::optional<std::string> leaves_data_directory(std::string_view name) {
  const std::filesystem::path path{std::string(name)};
  if (path.is_absolute()) return "an absolute path";
  // "a/../b" stays inside; only a walk that climbs above its start leaves.
  int depth = 0;
  for (const std::filesystem::path& part : path) {
    if (part == "..") {
      if (--depth < 0) return "a path that climbs out with ..";
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return std::nullopt;
}

}  // namespace quorvex::tool
