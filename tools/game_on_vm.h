#pragma once
// Game code run for a tool on a fresh virtual machine, and what stopped it in the words a
// player would have read: the loader's message ("Not a GIF87a file.") or the run-time error
// ("File not found"), never the frame of the error's report; and what the console was told
// besides of the file and why.

#include <filesystem>
#include <functional>
#include <string>

#include "hosts/virtual/virtual_host.h"

namespace quorvex::tool {

// Options for such a machine: its tick limit only stops a runaway, since what the tools run
// (the loader, the round's start) never waits.
virt::VirtualOptions tool_machine_options();

// --max-ticks of run and replay: a whole number of ticks from 0 to virt::kMaxTicks; false for
// anything else, with `why` the usage error's text.
bool parse_tick_limit(const std::string& text, std::int64_t& ticks, std::string& why);

struct ToolRunProblem {
  std::string message;  // empty when the program finished
  std::string detail;   // which file, where and why, when the program said so
  // On one line: "message (detail)".
  std::string line() const { return detail.empty() ? message : message + " (" + detail + ")"; }
};

// Runs program on vm's machine.
ToolRunProblem run_for_tool(virt::VirtualMachine& vm, const std::function<void(Machine&)>& program);

}  // namespace quorvex::tool
