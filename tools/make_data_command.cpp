// quorvex-tool make-data: every data file of the game, painted by our own code.

#include <cstdio>
#include <filesystem>
#include <string>

#include "art/make_data.h"
#include "tools/commands.h"

namespace quorvex::tool {

// Creates DIR with its missing parents, has art::make_data fill it, and returns 2 for bad
// arguments, 1 for a failure, 0 for success.
int make_data_command(const Args& args) {
  if (args.size() != 1 || args[0].empty()) {
    std::fprintf(stderr, "usage: quorvex-tool make-data DIR\n");
    return 2;
  }
  const std::filesystem::path dir = args[0];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A directory that already exists leaves ec clear, so the command can be run again on the same
  // DIR.
  if (ec || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "quorvex-tool make-data: %s: %s\n", dir.c_str(),
                 ec ? ec.message().c_str() : "not a directory");
    return 1;
  }
  const std::string error = art::make_data(dir);
  if (!error.empty()) {
    std::fprintf(stderr, "quorvex-tool make-data: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace quorvex::tool
