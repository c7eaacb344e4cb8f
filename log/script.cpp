#include "log/script.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/conversions.h"
#include "platform/keyboard.h"

namespace quorvex::log {

namespace {

// A name and its queue entry: below 256 a character, 256 + scan code an extended key, -1 a
// key-down that queues nothing. Where two names give one entry, a log writes the first.
struct Named {
  std::string name;
  int code;
};

constexpr int ext(int scan) { return 256 + scan; }

std::vector<Named> make_key_names() {
  std::vector<Named> n = {
      {"Enter", 13},
      {"Esc", 27},
      {"Space", ' '},
      {"Hash", '#'},
      {"Backspace", 8},
      {"Tab", 9},
      {"Up", ext(72)},
      {"Down", ext(80)},
      {"Left", ext(75)},
      {"Right", ext(77)},
      {"Home", ext(71)},
      {"End", ext(79)},
      {"PgUp", ext(73)},
      {"PgDn", ext(81)},
      {"Ins", ext(82)},
      {"Del", ext(83)},
      {"F11", ext(133)},
      {"F12", ext(134)},
      {"Shift", -1},
      {"Ctrl", -1},
      {"Alt", -1},
      {"Return", 13},
      {"Escape", 27},
      {"Delete", ext(83)},
      {"Ctrl+Enter", 10},
      {"Ctrl+Backspace", 127},
      {"Ctrl+\\", 28},
      {"Ctrl+]", 29},
      {"Ctrl+6", 30},
      {"Ctrl+-", 31},
      {"Ctrl+2", ext(3)},
      {"Shift+Tab", ext(15)},
      {"Ctrl+Tab", ext(148)},
      {"Alt+Tab", ext(165)},
      {"Alt+Esc", ext(1)},
      {"Alt+Backspace", ext(14)},
      {"Alt+-", ext(130)},
      {"Alt+=", ext(131)},
      {"Alt+[", ext(26)},
      {"Alt+]", ext(27)},
      {"Alt+\\", ext(43)},
      {"Alt+;", ext(39)},
      {"Alt+'", ext(40)},
      {"Alt+`", ext(41)},
      {"Alt+,", ext(51)},
      {"Alt+.", ext(52)},
      {"Alt+/", ext(53)},
      {"Shift+F11", ext(135)},
      {"Shift+F12", ext(136)},
      {"Ctrl+F11", ext(137)},
      {"Ctrl+F12", ext(138)},
      {"Alt+F11", ext(139)},
      {"Alt+F12", ext(140)},
      {"Ctrl+PrtSc", ext(114)},
      {"Ctrl+Left", ext(115)},
      {"Ctrl+Right", ext(116)},
      {"Ctrl+End", ext(117)},
      {"Ctrl+PgDn", ext(118)},
      {"Ctrl+Home", ext(119)},
      {"Ctrl+PgUp", ext(132)},
      {"Ctrl+Up", ext(141)},
      {"Ctrl+Down", ext(145)},
      {"Ctrl+Ins", ext(146)},
      {"Ctrl+Del", ext(147)},
      {"Alt+Home", ext(151)},
      {"Alt+Up", ext(152)},
      {"Alt+PgUp", ext(153)},
      {"Alt+Left", ext(155)},
      {"Alt+Right", ext(157)},
      {"Alt+End", ext(159)},
      {"Alt+Down", ext(160)},
      {"Alt+PgDn", ext(161)},
      {"Alt+Ins", ext(162)},
      {"Alt+Del", ext(163)},
      {"Pad5", ext(76)},
      {"Ctrl+Pad5", ext(143)},
      {"Ctrl+Pad/", ext(149)},
      {"Ctrl+Pad*", ext(150)},
      {"Alt+Pad/", ext(164)},
      {"Alt+Pad*", ext(55)},
      {"Ctrl+Pad-", ext(142)},
      {"Alt+Pad-", ext(74)},
      {"Ctrl+Pad+", ext(144)},
      {"Alt+Pad+", ext(78)},
  };
  // F1 to F10 and their Shift, Ctrl and Alt forms.
  for (int i = 0; i < 10; ++i) {
    const std::string f = "F" + std::to_string(i + 1);
    n.push_back({f, ext(59 + i)});
    n.push_back({"Shift+" + f, ext(84 + i)});
    n.push_back({"Ctrl+" + f, ext(94 + i)});
    n.push_back({"Alt+" + f, ext(104 + i)});
  }
  // Ctrl with a letter is its control character (Ctrl+H is Backspace's 8, written
  // Backspace); Alt with a letter is the letter key's scan code.
  static constexpr std::uint8_t letter_scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                   36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                   31, 20, 22, 47, 17, 45, 21, 44};
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    n.push_back({std::string("Ctrl+") + letter, i + 1});
    n.push_back({std::string("Alt+") + letter, ext(letter_scan[i])});
  }
  // Alt with the digit row 1 to 9, 0 is 120 to 129.
  for (int i = 0; i < 10; ++i) {
    n.push_back({std::string("Alt+") + static_cast<char>(i == 9 ? '0' : '1' + i), ext(120 + i)});
  }
  return n;
}

const std::vector<Named>& key_names() {
  static const std::vector<Named> names = make_key_names();
  return names;
}

KeyString key_of_code(int code) {
  if (code < 0) return {};
  if (code >= 256) return extended_key(static_cast<std::uint8_t>(code - 256));
  return KeyString(1, static_cast<char>(code));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits as a byte, or -1.
int hex_byte(std::string_view two) {
  if (two.size() != 2) return -1;
  const int hi = hex_digit(two[0]), lo = hex_digit(two[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

std::string hex2(std::uint8_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[v >> 4], digits[v & 15]};
}

bool plain_character(unsigned char c) { return c > ' ' && c < 127 && c != '#'; }

}  // namespace

std::optional<std::string> key_string_for_name(std::string_view name) {
  for (const auto& n : key_names()) {
    if (n.name == name) return key_of_code(n.code);
  }
  if (name.size() == 1 && plain_character(static_cast<unsigned char>(name[0]))) {
    return std::string(name);
  }
  // Any entry by its bytes: cHH a character, xHH an extended key's scan code.
  if (name.size() == 3 && (name[0] == 'c' || name[0] == 'x')) {
    const int v = hex_byte(name.substr(1));
    if (v >= 0) return key_of_code(name[0] == 'c' ? v : ext(v));
  }
  return std::nullopt;
}

std::optional<std::string> name_for_key_string(std::string_view key) {
  int code = -1;
  if (key.size() == 1) {
    code = static_cast<unsigned char>(key[0]);
  } else if (key.size() == 2 && key[0] == '\0') {
    code = ext(static_cast<unsigned char>(key[1]));
  } else if (!key.empty()) {
    return std::nullopt;
  }
  for (const auto& n : key_names()) {
    if (n.code == code) return n.name;
  }
  if (code < 256 && plain_character(static_cast<unsigned char>(code))) {
    return std::string(1, static_cast<char>(code));
  }
  return code < 256 ? "c" + hex2(static_cast<std::uint8_t>(code))
                    : "x" + hex2(static_cast<std::uint8_t>(code - 256));
}

std::int32_t parse_time_of_day(std::string_view text) {
  // Exactly HH:MM:SS.CC, digits in their places.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return -1;
  int fields[4] = {};
  for (int f = 0; f < 4; ++f) {
    const char a = text[f * 3], b = text[f * 3 + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    fields[f] = (a - '0') * 10 + (b - '0');
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return -1;
  return ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 100 + fields[3];
}

std::string format_time_of_day(std::int32_t hundredths) {
  char text[16];
  const int h = hundredths / 360000, m = hundredths / 6000 % 60, s = hundredths / 100 % 60,
            c = hundredths % 100;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", h % 100, m, s, c);
  return text;
}

std::string_view log_end_word(LogEnd::How how) {
  switch (how) {
    case LogEnd::How::quit:
      return "quit";
    case LogEnd::How::closed:
      return "closed";
    case LogEnd::How::fatal:
      return "fatal";
  }
  return "quit";
}

std::string escape_log_text(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c > ' ' && c < 127 && c != '%') {
      out += ch;
    } else {
      out += '%';
      out += hex2(c);
    }
  }
  return out;
}

namespace {

// escape_log_text undone; nullopt for a '%' without two hex digits behind it.
std::optional<std::string> unescape_log_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int v = i + 2 < text.size() ? hex_byte(text.substr(i + 1, 2)) : -1;
    if (v < 0) return std::nullopt;
    out += static_cast<char>(v);
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> not_a_data_name(std::string_view name) {
  if (name.empty()) return "no name";
  if (name.front() == '/') return "an absolute path";
  if (name.find('/') != std::string_view::npos) return "a path with folders";
  if (name == "." || name == "..") return "a folder";
  if (name.find('\0') != std::string_view::npos) return "a name with a NUL";
  return std::nullopt;
}

namespace {

bool is_hex_digest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (hex_digit(c) < 0) return false;
  }
  return true;
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits off the first word of line (up to a blank) and what follows it, blanks dropped
// between them.
std::pair<std::string_view, std::string_view> first_word(std::string_view line) {
  const auto space = line.find_first_of(" \t");
  if (space == std::string_view::npos) return {line, {}};
  std::string_view rest = line.substr(space);
  const auto a = rest.find_first_not_of(" \t");
  rest = a == std::string_view::npos ? std::string_view() : rest.substr(a);
  return {line.substr(0, space), rest};
}

// Whether the first line that is not blank or a comment names the log format.
bool looks_like_log(std::string_view text) {
  while (!text.empty()) {
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    return line.substr(first).starts_with(kLogFormatName);
  }
  return false;
}

}  // namespace

ScriptParse parse_script(std::string_view text, const std::filesystem::path& base) {
  ScriptParse out;
  int line_number = 0;
  // A log: its header is being read until the first event, its ticks never go back, and
  // nothing may follow its end.
  bool in_header = false;
  bool seen_start = false, seen_melt_rate = false, seen_program = false;
  const auto header_missing = [&]() -> std::string {
    if (!seen_program) return "the log's header names no program version";
    if (!seen_start) return "the log's header has no start time";
    if (!seen_melt_rate) return "the log's header has no melt rate";
    return {};
  };
  std::int64_t last_tick = 0;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++line_number;
    const auto fail = [&](const std::string& why) {
      out.error = "line " + std::to_string(line_number) + ": " + why;
      out.events.clear();
      out.log.reset();
      out.end.reset();
      out.warnings.clear();
      return out;
    };
    if (line.size() > kMaxScriptLineLength) {
      return fail("longer than " + std::to_string(kMaxScriptLineLength) + " characters");
    }
    // A log is written a whole line at a time: a line without its end is where the program
    // writing it stopped, and is no line of the game.
    if (out.log && eol == std::string_view::npos) {
      out.warnings.push_back("the last line (line " + std::to_string(line_number) +
                             ") is cut short: read up to line " + std::to_string(line_number - 1));
      break;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);

    // The header: the format line first, then words with values; a data file's digest may
    // come anywhere in a log, as the game opens the file.
    if (!out.log && out.events.empty() && !out.end && line.starts_with(kLogFormatName)) {
      const auto [word, value] = first_word(trim_end(line));
      if (word != kLogFormatName) return fail("expected a tick number");
      int format = 0;
      const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), format);
      if (ec != std::errc() || p != value.data() + value.size() || format < 1) {
        return fail("expected the log's format version, a whole number from 1");
      }
      if (format > kLogFormat) {
        return fail("made by a newer Quorvex (format " + std::to_string(format) +
                    "); this one reads format " + std::to_string(kLogFormat));
      }
      out.log.emplace();
      out.log->format = format;
      in_header = true;
      continue;
    }
    if (out.log && !(line[0] >= '0' && line[0] <= '9')) {
      const auto [word, value] = first_word(trim_end(line));
      if (word == "data") {
        const auto [digest, name] = first_word(value);
        if (!is_hex_digest(digest)) return fail("data needs a SHA-256 of 64 hex digits");
        const auto unescaped = unescape_log_text(name);
        if (!unescaped || unescaped->empty()) return fail("data needs a file name");
        if (const auto why = not_a_data_name(*unescaped)) {
          return fail("data '" + escape_log_text(*unescaped) + "' is " + *why +
                      ": a log names only files in the data folder");
        }
        std::string lower(digest);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        out.log->files.push_back({*unescaped, lower});
        continue;
      }
      if (!in_header) {
        if (word == "program" || word == "start" || word == "melt-rate" || word == "interactive") {
          return fail("'" + std::string(word) + "' belongs in the header, before the first event");
        }
        return fail("expected a tick number");
      }
      if (word == "program") {
        if (value.empty()) return fail("program needs a version");
        out.log->program_version = std::string(value);
        seen_program = true;
      } else if (word == "start") {
        out.log->start_hundredths = parse_time_of_day(value);
        if (out.log->start_hundredths < 0) return fail("start needs a time HH:MM:SS.CC");
        seen_start = true;
      } else if (word == "melt-rate") {
        const double rate = parse_double(value).value_or(-1);
        if (!(rate == 0 || (rate >= 1 && rate <= 1'000'000))) {
          return fail("melt-rate needs 0 or block moves a second from 1 to 1000000");
        }
        out.log->melt_rate = rate;
        seen_melt_rate = true;
      } else if (word == "interactive") {
        if (value != "yes" && value != "no") return fail("interactive needs yes or no");
        out.log->interactive = value == "yes";
      } else {
        return fail("unknown header line '" + escape_log_text(word) + "'");
      }
      continue;
    }
    if (in_header) {
      if (const std::string missing = header_missing(); !missing.empty()) return fail(missing);
      in_header = false;
    }

    std::int64_t tick = -1;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), tick);
    if (ec != std::errc() || tick < 0) return fail("expected a tick number");
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    // A tick with only blanks behind it has no command either.
    const auto command_start = line.find_first_not_of(" \t");
    if (line.empty() || (line[0] != ' ' && line[0] != '\t') ||
        command_start == std::string_view::npos) {
      return fail("expected a command");
    }
    if (out.end) {
      // The one line after the end: how long the window kept the screen the game ended on.
      const bool held = line.substr(command_start) == "held";
      if (!held || out.end->held_until) return fail("an event after the end of the log");
      if (tick < out.end->tick) {
        return fail("tick " + std::to_string(tick) + " comes before the end's (" +
                    std::to_string(out.end->tick) + ")");
      }
      out.end->held_until = tick;
      continue;
    }
    if (out.log && tick < last_tick) {
      return fail("tick " + std::to_string(tick) + " comes before the tick of the line above (" +
                  std::to_string(last_tick) + ")");
    }
    last_tick = tick;
    line.remove_prefix(command_start);
    const auto space = line.find_first_of(" \t");
    const std::string_view command = line.substr(0, space);
    std::string_view argument;
    if (space != std::string_view::npos) {
      argument = line.substr(space + 1);
      // TEXT keeps its inner spaces; one separator is dropped.
      if (command != "type") {
        const auto a = argument.find_first_not_of(" \t");
        argument = a == std::string_view::npos ? std::string_view() : trim_end(argument.substr(a));
      }
    }
    // A log comes from someone else: all it may do is press keys, close and end. Writing
    // files (a shot) is for scripts the user wrote.
    if (out.log && command != "key" && command != "close" && command != "end") {
      return fail("'" + escape_log_text(command) +
                  "' has no place in a game log, which holds only keys, the close and the end");
    }
    ScriptEvent event;
    event.tick = tick;
    if (command == "key") {
      const auto key = key_string_for_name(argument);
      if (!key) return fail("unknown key '" + escape_log_text(argument) + "'");
      event.key = *key;
      out.events.push_back(std::move(event));
    } else if (command == "type") {
      for (char c : argument) {
        event.key = std::string(1, c);
        out.events.push_back(event);
      }
      event.key = "\r";
      out.events.push_back(std::move(event));
    } else if (command == "shot") {
      if (argument.empty()) return fail("shot needs a path");
      event.kind = ScriptEvent::Kind::shot;
      event.path = base / std::filesystem::path(std::string(argument));
      out.events.push_back(std::move(event));
    } else if (command == "close") {
      if (!argument.empty()) return fail("close takes no argument");
      event.kind = ScriptEvent::Kind::close;
      out.events.push_back(std::move(event));
    } else if (command == "end") {
      const auto [how, message] = first_word(argument);
      LogEnd log_end;
      log_end.tick = tick;
      if (how == "quit" || how == "closed") {
        if (!message.empty()) return fail("end " + std::string(how) + " takes no message");
        log_end.how = how == "quit" ? LogEnd::How::quit : LogEnd::How::closed;
      } else if (how == "fatal") {
        const auto unescaped = unescape_log_text(message);
        if (!unescaped) return fail("a '%' in the message without two hex digits");
        log_end.how = LogEnd::How::fatal;
        log_end.message = *unescaped;
      } else {
        return fail("end needs quit, closed or fatal");
      }
      // A closed window ends the replay as it ended the game; the others end by themselves.
      if (log_end.how == LogEnd::How::closed) {
        event.kind = ScriptEvent::Kind::close;
        out.events.push_back(std::move(event));
      }
      out.end = std::move(log_end);
    } else {
      return fail("unknown command '" + escape_log_text(command) + "'");
    }
    if (out.events.size() > kMaxScriptEvents) {
      return fail("more than " + std::to_string(kMaxScriptEvents) + " events in the script");
    }
  }
  // A log that stops inside its header holds no game to replay.
  if (in_header) {
    if (const std::string missing = header_missing(); !missing.empty()) {
      out = ScriptParse();
      out.error = "line " + std::to_string(line_number) + ": " + missing;
      return out;
    }
  }
  // Without its end the log cannot say how the game went on: a replay stops at its last
  // event rather than wait for keys that never come.
  if (out.log && !out.end) {
    out.cut_short_at = last_tick;
    out.warnings.push_back("the log ends at tick " + std::to_string(last_tick) +
                           " without an end: it was cut short");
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
  if (std::filesystem::is_directory(file, ec)) return refuse(std::strerror(EISDIR));
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return refuse(std::strerror(errno));
  std::string text;
  char buffer[65536];
  std::size_t n = 0;
  while (text.size() <= kMaxScriptBytes && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
  }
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
  if (too_large && out.error.empty()) {
    out = ScriptParse();
    return refuse("larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB");
  }
  const std::string what = looks_like_log(text) ? "log " : "script ";
  if (!out.error.empty()) out.error = what + file.string() + ": " + out.error;
  for (std::string& w : out.warnings) w = what + file.string() + ": " + w;
  return out;
}

}  // namespace quorvex::log
