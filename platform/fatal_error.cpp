#include "platform/fatal_error.h"

#include <array>
#include <cstdio>
#include <new>

#include "platform/machine.h"

namespace quorvex {

void fatal_error(std::string_view message) { throw RuntimeError{std::string(message)}; }

void end_program(int status) { throw ProgramEnd{status}; }

std::string fatal_report_text(std::string_view message) {
  // Each message has its own fixed location, so that two reports of the same fault match.
  static constexpr std::array<std::string_view, 10> known = {
      "Illegal function call",  "Overflow",          "Out of memory",
      "Subscript out of range", "Type mismatch",     "File not found",
      "Path not found",         "Permission denied", "Path/File access error",
      "Input past end of file"};
  unsigned index = known.size();
  for (unsigned i = 0; i < known.size(); ++i) {
    if (known[i] == message) index = i;
  }
  char location[16];
  std::snprintf(location, sizeof location, "0C1F:%04X", 0x0100 + index * 0x10);
  std::string text(message);
  text += " in module QUORVEX  at address ";
  text += location;
  return text;
}

namespace {

int report(Machine& machine, std::string_view message) {
  try {
    machine.report_fatal_error(message);
  } catch (const ProgramEnd&) {
    // The window closed while the report waited for its key: the error still decides.
  } catch (const RuntimeError&) {
  }
  return 1;
}

}  // namespace

int run_program(Machine& machine, const std::function<void(Machine&)>& program) {
  try {
    program(machine);
    return 0;
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const RuntimeError& error) {
    return report(machine, error.message);
  } catch (const std::bad_alloc&) {
    // Memory the machine could not give is the PC's "Out of memory", wherever it was asked.
    return report(machine, "Out of memory");
  }
}

}  // namespace quorvex
