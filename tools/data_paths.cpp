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

DataDirectory tool_data_directory(const std::optional<std::filesystem::path>& given) {
  return choose_data_directory(given.value_or(std::filesystem::path()),
                               binary_directory("quorvex-tool"), "--dir");
}

std::optional<std::filesystem::path> input_at(const std::filesystem::path& out,
                                              const std::vector<std::filesystem::path>& inputs) {
  for (const std::filesystem::path& input : inputs) {
    // equivalent() compares the device and the inode; a missing file is no input.
    std::error_code ec;
    if (std::filesystem::equivalent(out, input, ec)) return input;
  }
  return std::nullopt;
}

}  // namespace quorvex::tool
