#pragma once
// The one way the program ends: by unwinding to main.
//
// A fatal run-time error throws RuntimeError from wherever it arises; run_program catches it
// at the top, writes the report on the screen that is showing and ends with status 1. Leaving
// the game normally and the window being closed throw ProgramEnd with their status. Nothing
// calls exit() from deep inside, so open files close and the host shuts down in order.

#include <functional>
#include <string>
#include <string_view>

namespace quorvex {

class Machine;

struct RuntimeError {
  std::string message;  // "Overflow", "Illegal function call", "File not found", ...
};

struct ProgramEnd {
  int status;
};

// Ends the program with a run-time error report.
[[noreturn]] void fatal_error(std::string_view message);

// Ends the program with the given exit status, without a report.
[[noreturn]] void end_program(int status);

// The report's line, without its line breaks: "<message> in module QUORVEX  at address
// SSSS:OOOO". The location is fixed per message, so that reports can be compared.
std::string fatal_report_text(std::string_view message);

// Runs program on the machine and returns the exit status: 0 when it returns or ends
// normally, the ProgramEnd status, or 1 after a fatal error whose report it writes.
int run_program(Machine& machine, const std::function<void(Machine&)>& program);

}  // namespace quorvex
