/*
 * Polls the clock, the key queue or both until a time or a key ends the wait. The timed waits
 * measure from one first clock reading and differ in what a key does: left unread, thrown away, or
 * ending the wait. Typed lines are echoed through the text cells as they grow.
 */
#include "platform/waits.h"

#include "platform/machine.h"

namespace quorvex {

void wait_seconds(Clock& clock, float d) {
  const float start = clock.clock_seconds();
  while (!clock_reached(clock.clock_seconds(), start, d)) clock.idle();
}

void wait_seconds(Machine& m, float d) { wait_seconds(m.clock(), d); }

void settling_wait(Machine& m) {
  Clock& clock = m.clock();
  const float start = clock.clock_seconds();
  for (;;) {
    const bool reached = clock_reached(clock.clock_seconds(), start, 1.5f);
    const bool no_key = m.keyboard().read_key().empty();
    if (reached && no_key) return;
    clock.idle();
  }
}

void skippable_wait(Machine& m, float d) {
  Clock& clock = m.clock();
  const float start = clock.clock_seconds();
  for (;;) {
    const bool reached = clock_reached(clock.clock_seconds(), start, d);
    // The key is tested first so that || can't skip reading it in the pass where time runs out.
    if (!m.keyboard().read_key().empty() || reached) return;
    clock.idle();
  }
}

void draining_wait(Machine& m, float d) {
  Clock& clock = m.clock();
  const float start = clock.clock_seconds();
  while (!clock_reached(clock.clock_seconds(), start, d)) {
    (void)m.keyboard().read_key();
    clock.idle();
  }
}

KeyString wait_for_menu_key(Machine& m) {
  for (;;) {
    KeyString key = m.keyboard().read_key();
    if (!key.empty()) return key;
    m.clock().idle();
  }
}

std::string read_typed_line(Machine& m) {
  constexpr char enter = 13, backspace = 8;
  constexpr std::size_t longest = 255;
  std::string line;
  for (;;) {
    const KeyString key = m.keyboard().read_key();
    if (key.empty()) {
      m.clock().idle();
      continue;
    }
    if (key.size() != 1) continue;  // extended keys type nothing
    const char c = key[0];
    if (c == enter) break;
    if (c == backspace) {
      // Keeps Backspace from erasing text that stood before the typed line.
      if (line.empty()) continue;
      line.pop_back();
      m.text().erase_back();
      continue;
    }
    // The cast keeps codes 128 and up, negative where char is signed, from counting as control
    // codes.
    if (static_cast<unsigned char>(c) < 32 || line.size() >= longest) continue;
    line.push_back(c);
    m.text().print_text(key);
  }
  m.text().print_line("");
  return line;
}

}  // namespace quorvex
