#pragma once
// What entered the game on the page, written as a script of `quorvex-tool run`: each key at
// the tick it entered, by the name a script gives it. Run with the page's start time and melt
// rate, the script plays the same game on the virtual machine, bit for bit.

#include <cstdint>
#include <string>

#include "host/tick_input.h"

namespace quorvex::web {

class InputScript final : public InputObserver {
 public:
  void entered(std::int64_t tick, const TickInput& input) override;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The name a script gives a queue entry ("a", "Enter", "Left", "Ctrl+A"; "Shift" for a
// key-down that queues nothing), or empty for a string that is no queue entry.
std::string script_key_name(const KeyString& key);

}  // namespace quorvex::web
