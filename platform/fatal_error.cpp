#include "platform/fatal_error.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/waits.h"

namespace quorvex {

void fatal_error(std::string_view message, std::string detail) {
  throw RuntimeError{std::string(message), std::move(detail)};
}

void end_program(int status) { throw ProgramEnd{status}; }

void end_if_over(const Host& host) {
  if (const std::optional<int> status = host.end_status()) end_program(*status);
}

FatalReportLine::FatalReportLine(std::string_view message) {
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
  constexpr std::string_view middle = " in module QUORVEX  at address ";
  constexpr std::size_t location_size = 9;  // SSSS:OOOO
  const std::size_t kept =
      std::min(message.size(), buffer_.size() - middle.size() - location_size - 1);
  char* out = std::copy_n(message.data(), kept, buffer_.data());
  out = std::copy(middle.begin(), middle.end(), out);
  std::snprintf(out, location_size + 1, "0C1F:%04X", 0x0100 + index * 0x10);
  size_ = static_cast<std::size_t>(out - buffer_.data()) + location_size;
}

std::string fatal_report_text(std::string_view message) {
  return std::string(FatalReportLine(message).text());
}

void FatalReport::report_fatal_error(std::string_view message, std::string_view detail) {
  // One report at most: an error while reporting (a second fault) ends the program quietly.
  if (fatal_reported_) return;
  fatal_reported_ = true;
  // In a buffer of its own: this may be the report of memory that ran out. The screen first,
  // since the console is the part that may still fail for want of memory.
  const FatalReportLine line(message);
  text_.print_line("");
  text_.print_line(line.text());
  host_.report(line.text());
  if (!detail.empty()) host_.report(detail);
  if (host_.interactive()) {
    text_.print_line("");
    text_.print_text("Hit any key to return to system");
    // A short pause, so that a key already on its way down does not dismiss the report.
    wait_seconds(clock_, 0.5f);
    keyboard_.clear();
    keyboard_.wait_for_key();
    text_.print_line("");
  }
}

void FatalReport::end_with_message(std::string_view message, std::string_view detail) {
  text_.print_line(message);
  host_.report(message);
  if (!detail.empty()) host_.report(detail);
  message_held_ = true;
  end_program(1);
}

void FatalReport::hold_message() {
  if (!message_held_ || !host_.interactive()) return;
  message_held_ = false;
  keyboard_.wait_for_key();
}

namespace {

// Whatever ends the report early (the window closed while it waited for its key, a fault while
// it was written, memory that ran out again), the error decides the status.
template <typename F>
void finish_quietly(F&& f) {
  try {
    f();
  } catch (const ProgramEnd&) {
  } catch (const RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
}

int report(Machine& machine, std::string_view message, std::string_view detail = {}) {
  finish_quietly([&] { machine.report().report_fatal_error(message, detail); });
  return 1;
}

}  // namespace

int run_program(Machine& machine, const std::function<void(Machine&)>& program) {
  try {
    program(machine);
    return 0;
  } catch (const ProgramEnd& end) {
    finish_quietly([&] { machine.report().hold_message(); });
    return end.status;
  } catch (const RuntimeError& error) {
    return report(machine, error.message, error.detail);
  } catch (const std::bad_alloc&) {
    // Memory the machine could not give is the PC's "Out of memory", wherever it was asked.
    return report(machine, "Out of memory");
  }
}

}  // namespace quorvex
