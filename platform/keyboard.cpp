/*
 * Keeps waiting keys in a ring and counts presses separately, so that a wait watches the count and
 * not the entries.
 */
#include "platform/keyboard.h"

#include "platform/fatal_error.h"
#include "platform/host.h"

namespace quorvex {

bool KeyboardQueue::push(std::string_view key) {
  ++presses_;
  if (count_ == capacity) return false;
  // With head_ at 13 and 4 keys waiting, the new one goes to slot (13 + 4) % 15 = 2.
  entries_[(head_ + count_) % capacity].assign(key);
  ++count_;
  return true;
}

void KeyboardQueue::note_press() { ++presses_; }

KeyString KeyboardQueue::pop() {
  if (count_ == 0) return {};
  KeyString key = std::move(entries_[head_]);
  entries_[head_].clear();
  head_ = (head_ + 1) % capacity;
  --count_;
  return key;
}

// Leaves presses_ alone, since a wait compares it with a count taken earlier.
void KeyboardQueue::clear() {
  for (auto& e : entries_) e.clear();
  head_ = 0;
  count_ = 0;
}

void Keyboard::wait_for_key() {
  host_.wait_for_press(press_count());
  end_if_over(host_);
}

KeyString upper_case(std::string_view s) {
  KeyString out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace quorvex
