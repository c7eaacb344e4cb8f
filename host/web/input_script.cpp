#include "host/web/input_script.h"

#include "host/script.h"

namespace quorvex::web {

std::string script_key_name(const KeyString& key) {
  return virt::name_for_key_string(key).value_or(std::string());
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
