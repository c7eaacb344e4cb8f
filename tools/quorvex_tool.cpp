// quorvex-tool: the game's own code on the virtual machine, for level authors, packagers and
// tests.

#include <cstdio>
#include <string_view>

#include "tools/commands.h"

namespace {

struct Command {
  std::string_view name;
  int (*run)(const quorvex::tool::Args&);
  std::string_view usage;
};

constexpr Command commands[] = {
    {"render", quorvex::tool::render_command, "render PICTURE OUT"},
    {"levels", quorvex::tool::levels_command, "levels [--check] FILE"},
    {"run", quorvex::tool::run_command,
     "run [--dir DIR] [--script FILE] [--time HH:MM:SS.CC] [--max-ticks N]"},
    {"make-data", quorvex::tool::make_data_command, "make-data DIR"},
};

int usage(std::FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const auto& c : commands)
    std::fprintf(out, "  quorvex-tool %.*s\n", int(c.usage.size()), c.usage.data());
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(stderr);
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") return usage(stdout);
  for (const auto& c : commands) {
    if (c.name == name) return c.run(quorvex::tool::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "quorvex-tool: unknown command '%s'\n", argv[1]);
  return usage(stderr);
}
