#include "host/web/input_script.h"

#include <array>
#include <string_view>

#include "host/virtual/script.h"

namespace quorvex::web {

std::string script_key_name(const KeyString& key) {
  if (key.size() == 1 && key[0] > ' ' && key[0] < 127 && key[0] != '#') return key;
  // The script reader's own names decide: each is tried until one reads back as the entry.
  static constexpr std::array<std::string_view, 29> names = {
      "Enter", "Esc", "Space", "Hash", "Backspace", "Tab", "Up",  "Down", "Left", "Right",
      "Home",  "End", "PgUp",  "PgDn", "Ins",       "Del", "F1",  "F2",   "F3",   "F4",
      "F5",    "F6",  "F7",    "F8",   "F9",        "F10", "F11", "F12",  "Shift"};
  for (std::string_view name : names) {
    if (virt::key_string_for_name(name) == key) return std::string(name);
  }
  return {};
}

void InputScript::entered(std::int64_t tick, const TickInput& input) {
  if (input.kind != TickInput::Kind::key) return;
  const std::string name = script_key_name(input.key);
  // An entry without a name is kept as a comment, so that the script says where it differs.
  if (name.empty()) {
    text_ += "# " + std::to_string(tick) + ": a key with no name in a script\n";
    return;
  }
  text_ += std::to_string(tick) + " key " + name + "\n";
}

}  // namespace quorvex::web
