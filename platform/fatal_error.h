#pragma once
// The one way the program ends: by unwinding to main.
//
// A fatal run-time error throws RuntimeError from wherever it arises; run_program catches it
// at the top, writes the report on the screen that is showing and ends with status 1. Leaving
// the game normally and the window being closed throw ProgramEnd with their status. Nothing
// calls exit() from deep inside, so open files close and the host shuts down in order.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorvex {

class Machine;

struct RuntimeError {
  std::string message;  // "Overflow", "Illegal function call", "File not found", ...
  // For the host's console only, since the screen shows the message as the PC did: which
  // file, where, and why ("cannot open loading.zpk in /usr/share/quorvex: No such file or
  // directory"). Empty when the message says all there is.
  std::string detail = {};
};

struct ProgramEnd {
  int status;
};

// Ends the program with a run-time error report.
[[noreturn]] void fatal_error(std::string_view message, std::string detail = {});

// Ends the program with the given exit status, without a report.
[[noreturn]] void end_program(int status);

// The report's line, without its line breaks: "<message> in module QUORVEX  at address
// SSSS:OOOO". The location is fixed per message, so that reports can be compared. Made in a
// buffer of its own, since "Out of memory" must be reported without asking for memory; a
// message too long for it is cut short.
class FatalReportLine {
 public:
  explicit FatalReportLine(std::string_view message);
  std::string_view text() const { return {buffer_.data(), size_}; }

 private:
  std::array<char, 128> buffer_{};
  std::size_t size_ = 0;
};

std::string fatal_report_text(std::string_view message);

// Runs program on the machine and returns the exit status: 0 when it returns or ends
// normally, the ProgramEnd status, or 1 after a fatal error whose report it writes. Nothing
// the program throws of its own (RuntimeError, ProgramEnd, std::bad_alloc) gets past it, not
// even from the report itself; the window closing while a report waits keeps status 1.
int run_program(Machine& machine, const std::function<void(Machine&)>& program);

}  // namespace quorvex
