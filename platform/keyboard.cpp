#include "platform/keyboard.h"

#include "platform/fatal_error.h"
#include "platform/host.h"

namespace quorvex {

bool KeyboardQueue::push(std::string_view key) {
  std::lock_guard lock(mutex_);
  ++presses_;
  if (count_ == capacity) return false;
  entries_[(head_ + count_) % capacity].assign(key);
  ++count_;
  waiting_.store(count_, std::memory_order_release);
  return true;
}

void KeyboardQueue::note_press() {
  std::lock_guard lock(mutex_);
  ++presses_;
}

KeyString KeyboardQueue::pop() {
  // An empty queue needs no lock: a key pushed just now is simply read on the next call.
  if (waiting_.load(std::memory_order_acquire) == 0) return {};
  std::lock_guard lock(mutex_);
  if (count_ == 0) return {};
  KeyString key = std::move(entries_[head_]);
  entries_[head_].clear();
  head_ = (head_ + 1) % capacity;
  --count_;
  waiting_.store(count_, std::memory_order_release);
  return key;
}

void KeyboardQueue::clear() {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) e.clear();
  head_ = 0;
  count_ = 0;
  waiting_.store(0, std::memory_order_release);
}

std::size_t KeyboardQueue::size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::uint64_t KeyboardQueue::press_count() const {
  std::lock_guard lock(mutex_);
  return presses_;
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
