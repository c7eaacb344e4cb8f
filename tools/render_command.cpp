// quorvex-tool render: one picture shown by the game's own loader on a fresh virtual machine,
// written out as the screen that results.

#include <cstdio>
#include <iostream>
#include <string>

#include "host/virtual/screen_dump.h"
#include "host/virtual/virtual_host.h"
#include "pictures/picture_loader.h"
#include "platform/fatal_error.h"
#include "tools/commands.h"

namespace quorvex::tool {

int render_command(const Args& args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) {
    std::fprintf(stderr, "usage: quorvex-tool render PICTURE OUT\n");
    return 2;
  }
  const std::string& picture = args[0];
  const std::string& out = args[1];

  // Text mode at first, so the graphics screen starts from zeros and the default palette.
  virt::VirtualMachine vm;
  vm->set_directory(".");
  const int status =
      run_program(vm.machine(), [&picture](Machine& machine) { load_picture(machine, picture); });
  if (status != 0) {
    // The loader's message, or the fatal error's report; OUT is left alone.
    std::cerr << vm.host().reports();
    return 1;
  }
  const std::string error = virt::write_screen_dump(out, vm->video());
  if (!error.empty()) {
    std::fprintf(stderr, "quorvex-tool render: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace quorvex::tool
