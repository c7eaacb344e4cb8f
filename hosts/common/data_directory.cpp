/*
 * Picks the data directory by trying places in a fixed order, the first match winning, and finds
 * the binary's own directory, from which two of those places are derived.
 */
#include "hosts/common/data_directory.h"

#include <system_error>

namespace quorvex {

DataDirectory choose_data_directory(const std::filesystem::path& given,
                                    const std::filesystem::path& binary_dir,
                                    std::string_view option) {
  namespace fs = std::filesystem;
  const std::string name(option);
  // A named directory is taken without looking for quorvex.lev in it.
  if (!given.empty()) return {given, "given with " + name, true};
  std::error_code ec;
  // With an error code exists does not throw: a place that cannot be examined counts as lacking
  // the file.
  if (fs::exists("quorvex.lev", ec)) return {".", "the current directory holds quorvex.lev", true};
  const fs::path beside = binary_dir / "data";
  // For a binary in /usr/bin this is /usr/share/quorvex.
  const fs::path installed = (binary_dir.parent_path() / "share" / "quorvex").lexically_normal();
  if (fs::exists(beside / "quorvex.lev", ec)) return {beside, "the data beside the binary", true};
  if (fs::exists(installed / "quorvex.lev", ec)) return {installed, "the installed data", true};
  return {".",
          "no quorvex.lev in the current directory, in " + beside.string() + " or in " +
              installed.string() + "; " + name +
              " DIR names the directory that holds the game's data",
          false};
}

std::filesystem::path binary_directory(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

}  // namespace quorvex
