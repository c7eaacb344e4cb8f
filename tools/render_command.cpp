// quorvex-tool render: one picture shown by the game's own loader on a fresh virtual machine,
// written out as the screen that results.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/files/output_file.h"
#include "devices/files/screen_dump.h"
#include "hosts/virtual/virtual_host.h"
#include "pictures/picture_loader.h"
#include "platform/fatal_error.h"
#include "tools/commands.h"
#include "tools/game_on_vm.h"
#include "tools/picture_view.h"

namespace quorvex::tool {

int render_command(const Args& args) {
  std::vector<std::string> names;
  int scale = 1;
  bool aspect = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (std::string error; take_scale_option(args, i, scale, error)) {
      if (!error.empty()) return usage_error("render", error);
    } else if (args[i] == "--aspect") {
      aspect = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return usage_error("render", "unknown option '" + args[i] + "'");
    } else {
      names.push_back(args[i]);
    }
  }
  if (names.size() != 2 || names[0].empty() || names[1].empty()) {
    return usage_error("render", "needs a PICTURE and an OUT");
  }
  const std::filesystem::path picture = names[0], out = names[1];
  const bool png = is_png_name(out);
  if (!png && (scale != 1 || aspect)) {
    return usage_error("render", "--scale and --aspect make a PNG: OUT must end in .png");
  }
  // However it is named: writing the screen there would replace the picture.
  std::error_code ec;
  if (std::filesystem::equivalent(picture, out, ec)) {
    return usage_error("render", "OUT " + out.string() + " is the picture itself");
  }

  // Text mode at first, so the graphics screen starts from zeros and the default palette.
  virt::VirtualMachine vm(tool_machine_options());
  vm->set_directory(".");
  const ToolRunProblem problem =
      run_for_tool(vm, [&picture](Machine& machine) { load_picture(machine, picture.string()); });
  if (!problem.message.empty()) {
    // OUT is left alone.
    std::fprintf(stderr, "quorvex-tool render: %s: %s\n", picture.c_str(), problem.message.c_str());
    if (!problem.detail.empty()) std::fprintf(stderr, "%s\n", problem.detail.c_str());
    return 1;
  }
  const std::string error = png ? write_png(out, scaled_view(rgb_image(vm->video()), scale, aspect))
                                : write_screen_dump(out, vm->video());
  if (!error.empty()) {
    std::fprintf(stderr, "quorvex-tool render: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace quorvex::tool
