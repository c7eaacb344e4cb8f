#include "tools/game_on_vm.h"

#include "platform/fatal_error.h"

namespace quorvex::tool {

virt::VirtualOptions tool_machine_options() {
  virt::VirtualOptions options;
  options.max_ticks = 1000;
  return options;
}

std::string run_for_tool(virt::VirtualMachine& vm, const std::function<void(Machine&)>& program) {
  std::string problem;
  const int status = run_program(vm.machine(), [&](Machine& m) {
    try {
      program(m);
    } catch (const RuntimeError& e) {
      problem = e.message;
      throw;
    }
  });
  if (status == 0) return {};
  // Not a run-time error: the message the program ended with, as the host heard it.
  if (problem.empty()) problem = vm.host().reports();
  while (!problem.empty() && problem.back() == '\n') problem.pop_back();
  if (problem.empty()) problem = "the program did not finish";
  return problem;
}

}  // namespace quorvex::tool
