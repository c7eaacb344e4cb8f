#pragma once
// The keyboard queue: filled by the host whenever a key goes down, emptied by read_key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

class Host;

// One key press as read_key returns it: empty (no key), one character, or character 0
// followed by the PC scan code.
using KeyString = std::string;

inline KeyString extended_key(std::uint8_t scan_code) {
  return KeyString{'\0', static_cast<char>(scan_code)};
}

// Bounded first-in first-out queue that the host fills (push, note_press) at tick starts and
// the game empties (pop). Also counts key-down events, modifiers included, so that
// wait_for_key can tell a new press from one that was queued before it started waiting.
class KeyboardQueue {
 public:
  static constexpr std::size_t capacity = 15;

  // A key-down that has a KeyString. Returns false when the queue was full: the press is
  // lost (as on the PC) but still counts as a press for wait_for_key.
  bool push(std::string_view key);
  // A key-down with nothing to queue (Shift, Ctrl, Alt, Caps Lock alone).
  void note_press();
  // A key-down as it enters at a tick start: its entry queued, or only counted when it has
  // none (empty).
  void enter(std::string_view key) {
    if (key.empty())
      note_press();
    else
      push(key);
  }
  // The oldest entry, removed; empty when none is waiting. Never blocks.
  KeyString pop();
  void clear();
  std::size_t size() const { return count_; }
  // The i-th entry waiting, oldest first (i below size()): what a digest of the machine reads.
  const KeyString& waiting(std::size_t i) const { return entries_[(head_ + i) % capacity]; }

  std::uint64_t press_count() const { return presses_; }

 private:
  std::array<KeyString, capacity> entries_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint64_t presses_ = 0;
};

// The keyboard as the game reads it: the queue the host fills, read one entry at a time.
class Keyboard : public KeyboardQueue {
 public:
  explicit Keyboard(Host& host) : host_(host) {}
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // The oldest key press, removed; the empty string when none is waiting. Never waits.
  KeyString read_key() { return pop(); }
  // Returns at the next key press after the call; queued keys do not count, and the key
  // that ends the wait stays queued. Shift, Ctrl and Alt alone end it too.
  void wait_for_key();

 private:
  Host& host_;
};

// upper_case: a to z become A to Z in every byte, the scan-code byte of an extended key too.
KeyString upper_case(std::string_view s);

}  // namespace quorvex
