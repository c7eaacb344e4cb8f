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

class Host;
class Keyboard;
class Machine;
class TextCells;
class Clock;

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

// Ends the program with the host's status once the host says it is over (the window closed,
// the virtual run's last tick). Every device call that may wait asks it on its way out.
void end_if_over(const Host& host);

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

// How the program tells the player why it ended: the report of a fatal error and the message
// of a picture the loader refused, on the screen that is showing and on the host's console.
class FatalReport {
 public:
  FatalReport(Host& host, TextCells& text, Keyboard& keyboard, Clock& clock)
      : host_(host), text_(text), keyboard_(keyboard), clock_(clock) {}
  FatalReport(const FatalReport&) = delete;
  FatalReport& operator=(const FatalReport&) = delete;

  // The report of a fatal error, then on an interactive host the wait for a key. The detail,
  // when there is one, is a second line for the console alone. Once at most; asks for no
  // memory.
  void report_fatal_error(std::string_view message, std::string_view detail = {});
  // Ends the program with status 1 after a message printed as a line at the cursor and told
  // to the host's console, the detail too; see hold_message.
  [[noreturn]] void end_with_message(std::string_view message, std::string_view detail = {});
  // After the program has unwound: when it ended with such a message, an interactive host
  // keeps showing it until a key is pressed (a PC's screen kept it when the program had gone).
  void hold_message();

 private:
  Host& host_;
  TextCells& text_;
  Keyboard& keyboard_;
  Clock& clock_;
  bool fatal_reported_ = false;
  bool message_held_ = false;  // the program ended with a message on the screen
};

// Runs program on the machine and returns the exit status: 0 when it returns or ends
// normally, the ProgramEnd status, or 1 after a fatal error whose report it writes. Nothing
// the program throws of its own (RuntimeError, ProgramEnd, std::bad_alloc) gets past it, not
// even from the report itself; the window closing while a report waits keeps status 1.
int run_program(Machine& machine, const std::function<void(Machine&)>& program);

}  // namespace quorvex
