/*
 * Turns script text into a list of ScriptEvents. read_script loads a file within the size limit
 * and hands its text to parse_script, which goes line by line and looks key names up with
 * key_string_for_name. The first fault stops the parse: it is told in ScriptParse::error, and the
 * events are emptied, so a caller never gets half a script. Events stay in the order of the lines;
 * ticks are neither sorted nor required to rise.
 */
#include "host/virtual/script.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/keyboard.h"

namespace quorvex::virt {

// Names are matched exactly, case included: first against the table, then as a single printable
// character.
std::optional<std::string> key_string_for_name(std::string_view name) {
  struct Named {
    std::string_view name;
    int code;  // below 256: a character; 256 + scan code: an extended key; -1: queues nothing
  };
  static constexpr std::array<Named, 34> named = {{
      {"Enter", 13},      {"Esc", 27},          {"Space", ' '},     {"Hash", '#'},
      {"Backspace", 8},   {"Tab", 9},           {"Up", 256 + 72},   {"Down", 256 + 80},
      {"Left", 256 + 75}, {"Right", 256 + 77},  {"Home", 256 + 71}, {"End", 256 + 79},
      {"PgUp", 256 + 73}, {"PgDn", 256 + 81},   {"Ins", 256 + 82},  {"Del", 256 + 83},
      {"F1", 256 + 59},   {"F2", 256 + 60},     {"F3", 256 + 61},   {"F4", 256 + 62},
      {"F5", 256 + 63},   {"F6", 256 + 64},     {"F7", 256 + 65},   {"F8", 256 + 66},
      {"F9", 256 + 67},   {"F10", 256 + 68},    {"F11", 256 + 133}, {"F12", 256 + 134},
      {"Shift", -1},      {"Ctrl", -1},         {"Alt", -1},        {"Return", 13},
      {"Escape", 27},     {"Delete", 256 + 83},
  }};
  for (const auto& n : named) {
    if (n.name != name) continue;
    if (n.code < 0) return std::string();
    // "Left" is stored as 256 + 75, so extended_key gets scan code 75.
    if (n.code >= 256) return extended_key(static_cast<std::uint8_t>(n.code - 256));
    return std::string(1, static_cast<char>(n.code));
  }
  // Space and '#' are refused as bare characters and have to be written "Space" and "Hash". The
  // bounds also keep out control characters and bytes from 127 up, whether char is signed or not.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127 && name[0] != '#') {
    return std::string(name);
  }
  return std::nullopt;
}

ScriptParse parse_script(std::string_view text, const std::filesystem::path& base) {
  ScriptParse out;
  int line_number = 0;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    // Without a newline `eol` is npos and substr takes all that is left, so the last line needs no
    // line end.
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto fail = [&](const std::string& why) {
      out.error = "line " + std::to_string(line_number) + ": " + why;
      out.events.clear();
      return out;
    };
    // Tested before comments are skipped, so an overlong comment is an error too.
    if (line.size() > kMaxScriptLineLength) {
      return fail("longer than " + std::to_string(kMaxScriptLineLength) + " characters");
    }
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);
    std::int64_t tick = -1;
    // from_chars takes no plus sign and reports a number too large for 64 bits through `ec`. It
    // stops at the first non-digit, so "12key" gives 12 and is refused below for want of a blank.
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), tick);
    if (ec != std::errc() || tick < 0) return fail("expected a tick number");
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    // A tick with only blanks behind it has no command either.
    const auto command_start = line.find_first_not_of(" \t");
    if (line.empty() || (line[0] != ' ' && line[0] != '\t') ||
        command_start == std::string_view::npos) {
      return fail("expected a command");
    }
    line.remove_prefix(command_start);
    const auto space = line.find_first_of(" \t");
    const std::string_view command = line.substr(0, space);
    std::string_view argument;
    if (space != std::string_view::npos) {
      // "5 type  hi", with two blanks, therefore types " hi".
      argument = line.substr(space + 1);
      // TEXT keeps its inner and trailing spaces; one separator is dropped.
      if (command != "type") {
        // Other commands lose the blanks around their argument but keep inner ones, so a shot path
        // may contain spaces.
        const auto a = argument.find_first_not_of(" \t");
        argument = a == std::string_view::npos ? std::string_view() : argument.substr(a);
        while (!argument.empty() && (argument.back() == ' ' || argument.back() == '\t')) {
          argument.remove_suffix(1);
        }
      }
    }
    ScriptEvent event;
    event.tick = tick;
    if (command == "key") {
      const auto key = key_string_for_name(argument);
      if (!key) return fail("unknown key '" + std::string(argument) + "'");
      event.key = *key;
      out.events.push_back(std::move(event));
    } else if (command == "type") {
      // Each byte becomes an event of its own at the same tick, without a name lookup, and Enter
      // follows: "5 type hi" gives three events, and an empty TEXT gives Enter alone.
      for (char c : argument) {
        event.key = std::string(1, c);
        out.events.push_back(event);
      }
      event.key = "\r";
      out.events.push_back(std::move(event));
    } else if (command == "shot") {
      if (argument.empty()) return fail("shot needs a path");
      event.kind = ScriptEvent::Kind::shot;
      // An absolute path replaces `base` altogether, as the / operator of std::filesystem::path
      // does.
      event.path = base / std::filesystem::path(std::string(argument));
      out.events.push_back(std::move(event));
    } else if (command == "close") {
      if (!argument.empty()) return fail("close takes no argument");
      event.kind = ScriptEvent::Kind::close;
      out.events.push_back(std::move(event));
    } else {
      return fail("unknown command '" + std::string(command) + "'");
    }
    // Tested once per line, after its events were added; the line length limit bounds how far a
    // "type" line can overshoot.
    if (out.events.size() > kMaxScriptEvents) {
      return fail("more than " + std::to_string(kMaxScriptEvents) + " events in the script");
    }
  }
  return out;
}

ScriptParse read_script(const std::filesystem::path& file, const std::filesystem::path& base) {
  ScriptParse out;
  const auto refuse = [&](const std::string& why) {
    out.error = "cannot read script " + file.string() + ": " + why;
    return out;
  };
  // A directory opens for reading on some systems and reads as empty: say what it is.
  std::error_code ec;
  // With `ec` the test does not throw; for a missing file it is false, and fopen below supplies
  // the reason.
  if (std::filesystem::is_directory(file, ec)) return refuse(std::strerror(EISDIR));
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return refuse(std::strerror(errno));
  std::string text;
  char buffer[65536];
  std::size_t n = 0;
  // Stops once the limit is passed, so at most one buffer more than kMaxScriptBytes is held.
  while (text.size() <= kMaxScriptBytes && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
  }
  // errno is saved before fclose, which may change it.
  const int error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (error != 0) return refuse(std::strerror(error));
  const bool too_large = text.size() > kMaxScriptBytes;
  if (too_large) {
    // The whole lines that were read may already show the fault by its line: a line too
    // long, too many events.
    // A line cut short could read as a fault of its own.
    if (const auto eol = text.rfind('\n', kMaxScriptBytes); eol != std::string::npos) {
      text.resize(eol + 1);
    }
  }
  out = parse_script(text, base);
  // A fault found in the part that was read is reported first. Otherwise the events must go, since
  // they cover only the start of the file.
  if (too_large && out.error.empty()) {
    out.events.clear();
    return refuse("larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB");
  }
  if (!out.error.empty()) out.error = "script " + file.string() + ": " + out.error;
  return out;
}

}  // namespace quorvex::virt
