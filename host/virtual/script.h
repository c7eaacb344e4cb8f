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

// What a script may hold, so that a runaway file costs memory in proportion to what a
// person could type: the longest line, the most events (each typed character is one), the
// largest file.
constexpr std::size_t kMaxScriptLineLength = 4096;
constexpr std::size_t kMaxScriptEvents = 100'000;
constexpr std::size_t kMaxScriptBytes = 16 << 20;

struct ScriptParse {
  std::vector<ScriptEvent> events;  // in script order
  std::string error;                // "line 3: unknown key 'Foo'" when the script is bad
};

// One command per line: "TICK key NAME", "TICK type TEXT", "TICK shot PATH", "TICK close".
// Blank lines and lines starting with '#' are ignored. Shot paths are taken relative to base.
// A line longer than kMaxScriptLineLength or an event beyond kMaxScriptEvents is an error
// naming its line.
ScriptParse parse_script(std::string_view text, const std::filesystem::path& base);

// The script in file, read and parsed; the error names the file: "cannot read script s.txt:
// Is a directory", "script s.txt: line 3: unknown key 'Foo'".
ScriptParse read_script(const std::filesystem::path& file, const std::filesystem::path& base);

}  // namespace quorvex::virt
