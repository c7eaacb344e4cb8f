#pragma once
// Game code run for a tool on a fresh virtual machine, and what stopped it in the words a
// player would have read: the loader's message ("Not a GIF87a file.") or the run-time error
// ("File not found"), never the frame of the error's report.

#include <filesystem>
#include <functional>
#include <string>

#include "host/virtual/virtual_host.h"

namespace quorvex::tool {

// Options for such a machine: its tick limit only stops a runaway, since what the tools run
// (the loader, the round's start) never waits.
virt::VirtualOptions tool_machine_options();

// Runs program on vm's machine: empty when it finished, otherwise why it did not.
std::string run_for_tool(virt::VirtualMachine& vm, const std::function<void(Machine&)>& program);

}  // namespace quorvex::tool
