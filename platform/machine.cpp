// The machine's keyboard, clock and end-of-program services.

#include "platform/machine.h"

#include <cstdio>

#include "platform/fatal_error.h"
#include "platform/waits.h"

namespace quorvex {

Machine::Machine(Host& host) : host_(host) {
  // The program starts on a blank text screen, light grey on black, cursor at the top left.
  for (std::size_t i = 0; i < VideoMemory::text_size; i += 2) {
    video_.set_text_byte(i, ' ');
    video_.set_text_byte(i + 1, 7);
  }
  const auto& palette = default_palette();
  for (std::size_t i = 0; i < palette.size(); ++i) video_.set_palette(i, palette[i]);
  sync_cursor();
  video_.touch();
  host_.attach(video_, keyboard_);
}

KeyString Machine::read_key() { return keyboard_.pop(); }

void Machine::end_if_over() const {
  if (const std::optional<int> status = host_.end_status()) end_program(*status);
}

void Machine::wait_for_key() {
  host_.wait_for_press(keyboard_.press_count());
  end_if_over();
}

float Machine::clock_seconds() {
  const std::int32_t hundredths = host_.time_of_day_hundredths();
  end_if_over();
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

void Machine::idle() {
  host_.idle();
  end_if_over();
}

void Machine::after_melt_step() {
  host_.after_melt_step();
  end_if_over();
}

std::string Machine::read_typed_line() {
  std::string line;
  for (;;) {
    const KeyString key = read_key();
    if (key.empty()) {
      // Polling, like every other wait of the game; the clock read lets the host end the
      // program (a closed window) while nobody types.
      (void)clock_seconds();
      idle();
      continue;
    }
    if (key.size() != 1) continue;  // extended keys type nothing
    const auto c = static_cast<std::uint8_t>(key[0]);
    if (c == 13) break;
    if (c == 8) {
      if (line.empty()) continue;
      line.pop_back();
      // Step back over the character and blank its cell, from column 1 back to the previous row.
      if (text_.column > 1) {
        --text_.column;
      } else if (text_.row > 1) {
        --text_.row;
        text_.column = text_.width;
      }
      const TextState saved = text_;
      write_cell(text_.row, text_.column, ' ');
      text_ = saved;
      sync_cursor();
      video_.touch();
      continue;
    }
    if (c < 32 || line.size() >= 255) continue;  // control keys; a line holds 255 characters
    line.push_back(static_cast<char>(c));
    print_text(key);
  }
  new_row();
  sync_cursor();
  video_.touch();
  return line;
}

void Machine::report_fatal_error(std::string_view message, std::string_view detail) {
  // One report at most: an error while reporting (a second fault) ends the program quietly.
  if (fatal_reported_) return;
  fatal_reported_ = true;
  // In a buffer of its own: this may be the report of memory that ran out. The screen first,
  // since the console is the part that may still fail for want of memory.
  const FatalReportLine line(message);
  print_line("");
  print_line(line.text());
  host_.report(line.text());
  if (!detail.empty()) host_.report(detail);
  if (host_.interactive()) {
    print_line("");
    print_text("Hit any key to return to system");
    // A short pause, so that a key already on its way down does not dismiss the report.
    wait_seconds(*this, 0.5f);
    keyboard_.clear();
    wait_for_key();
    print_line("");
  }
}

void Machine::end_with_message(std::string_view message, std::string_view detail) {
  print_line(message);
  host_.report(message);
  if (!detail.empty()) host_.report(detail);
  message_held_ = true;
  end_program(1);
}

void Machine::hold_message() {
  if (!message_held_ || !host_.interactive()) return;
  message_held_ = false;
  wait_for_key();
}

KeyString upper_case(std::string_view s) {
  KeyString out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace quorvex
