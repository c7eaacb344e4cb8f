#include "tools/game_on_vm.h"

#include <charconv>

#include "platform/fatal_error.h"

namespace quorvex::tool {

virt::VirtualOptions tool_machine_options() {
  virt::VirtualOptions options;
  options.max_ticks = 1000;
  return options;
}

bool parse_tick_limit(const std::string& text, std::int64_t& ticks, std::string& why) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ticks);
  if (ec == std::errc() && end == text.data() + text.size() && ticks >= 0 &&
      ticks <= virt::kMaxTicks) {
    return true;
  }
  why = "--max-ticks takes a whole number of ticks from 0 to " + std::to_string(virt::kMaxTicks);
  return false;
}

ToolRunProblem run_for_tool(virt::VirtualMachine& vm,
                            const std::function<void(Machine&)>& program) {
  ToolRunProblem problem;
  const int status = run_program(vm.machine(), [&](Machine& m) {
    try {
      program(m);
    } catch (const RuntimeError& e) {
      problem = {e.message, e.detail};
      throw;
    }
  });
  if (status == 0) return {};
  if (problem.message.empty()) {
    // Not a run-time error: the message the program ended with, as the host heard it, and
    // the detail the console had on a line of its own.
    std::string told = vm.host().reports();
    while (!told.empty() && told.back() == '\n') told.pop_back();
    const auto cut = told.find('\n');
    problem.message = told.substr(0, cut);
    if (cut != std::string::npos) problem.detail = told.substr(cut + 1);
  }
  if (problem.message.empty()) problem.message = "the program did not finish";
  return problem;
}

}  // namespace quorvex::tool
