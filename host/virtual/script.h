#pragma once
// Scripts for the virtual machine: what happens at which clock tick.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::virt {

struct ScriptEvent {
  enum class Kind { key, shot, close };
  std::int64_t tick = 0;
  Kind kind = Kind::key;
  std::string key;             // the KeyString that goes into the queue; empty for Shift, Ctrl, Alt
  std::filesystem::path path;  // shots
};

// The KeyString of a key name as scripts write it ("a", "D", "Enter", "Left", "F1", ...):
// nullopt for an unknown name; an empty string for Shift, Ctrl and Alt, which queue nothing.
std::optional<std::string> key_string_for_name(std::string_view name);

struct ScriptParse {
  std::vector<ScriptEvent> events;  // in script order
  std::string error;                // "line 3: unknown key 'Foo'" when the script is bad
};

// One command per line: "TICK key NAME", "TICK type TEXT", "TICK shot PATH", "TICK close".
// Blank lines and lines starting with '#' are ignored. Shot paths are taken relative to base.
ScriptParse parse_script(std::string_view text, const std::filesystem::path& base);

}  // namespace quorvex::virt
