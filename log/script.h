#pragma once
// Scripts for the virtual machine, and game logs: what happens at which clock tick. A log is a
// script with a header (the format, the program, the start time, the melt rate, the data files'
// digests) and an end line; one reader reads both (docs/game-log.md describes the format).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::log {

struct ScriptEvent {
  enum class Kind { key, shot, close };
  std::int64_t tick = 0;
  Kind kind = Kind::key;
  std::string key;             // the KeyString that goes into the queue; empty for Shift, Ctrl, Alt
  std::filesystem::path path;  // shots
};

// The KeyString of a key name as scripts write it ("a", "D", "Enter", "Left", "F1", "Ctrl+A",
// "Alt+F4", "x4C", "c1C", ...): nullopt for an unknown name; an empty string for Shift, Ctrl
// and Alt, which queue nothing.
std::optional<std::string> key_string_for_name(std::string_view name);

// The name a log writes for a KeyString: every entry a host can queue has one, and
// key_string_for_name gives the entry back; "Shift" for the empty string (any key-down that
// queues nothing). nullopt for a string that is no queue entry at all.
std::optional<std::string> name_for_key_string(std::string_view key);

// "HH:MM:SS.CC" as hundredths since midnight, or -1; and back.
std::int32_t parse_time_of_day(std::string_view text);
std::string format_time_of_day(std::int32_t hundredths);

// The format of game logs this program writes and reads, and what marks a log still being
// written (or left by a program that was killed).
constexpr int kLogFormat = 1;
constexpr std::string_view kLogFormatName = "quorvex-log";
constexpr std::string_view kUnfinishedLogSuffix = ".part";

// A data file the logged game opened, by the name the game gave, with its SHA-256 in hex.
struct LoggedFile {
  std::string name;
  std::string sha256;
  friend bool operator==(const LoggedFile&, const LoggedFile&) = default;
};

struct LogHeader {
  int format = kLogFormat;
  std::string program_version;
  std::int32_t start_hundredths = 0;
  double melt_rate = 0;           // block moves a second; 0: melts took no time
  bool interactive = false;       // a person was at the screen: a fatal report waited for a key
  std::vector<LoggedFile> files;  // in the order the game opened them
};

// How a logged game ended, at the start of which tick.
struct LogEnd {
  enum class How { quit, closed, fatal };
  std::int64_t tick = 0;
  How how = How::quit;
  std::string message;  // a fatal error's
  // A game that ended on its closing text screen, which the window kept until a key or the
  // close: the tick at whose start it stopped showing it ("TICK held" after the end).
  std::optional<std::int64_t> held_until;
};
std::string_view log_end_word(LogEnd::How how);

// Names in a log (data files, messages) with every byte outside 33 to 126 and '%' written as
// %XX, so that a line holds one name and nothing a reader could take for more.
std::string escape_log_text(std::string_view text);

// Why a data name of a log is no bare file name of the data folder ("an absolute path", "a
// path with folders", "a folder", "a name with a NUL"), or nothing when it is one. A log names
// only what the game opened there, so that no log can have any other file read.
std::optional<std::string> not_a_data_name(std::string_view name);

// What a script may hold, so that a runaway file costs memory in proportion to what a
// person could type: the longest line, the most events (each typed character is one), the
// largest file.
constexpr std::size_t kMaxScriptLineLength = 4096;
constexpr std::size_t kMaxScriptEvents = 100'000;
constexpr std::size_t kMaxScriptBytes = 16 << 20;

struct ScriptParse {
  std::vector<ScriptEvent> events;  // in script order
  std::string error;                // "line 3: unknown key 'Foo'" when the script is bad
  std::optional<LogHeader> log;     // a game log's header
  std::optional<LogEnd> end;        // its end line
  // What a reader should know of a log read short: its last line cut off, no end line.
  std::vector<std::string> warnings;
  // A log without its end line (a game killed, its log left unfinished): the tick of its last
  // event, where a replay of it stops.
  std::optional<std::int64_t> cut_short_at;
};

// One command per line: "TICK key NAME", "TICK type TEXT", "TICK shot PATH", "TICK close",
// "TICK end quit|closed|fatal [MESSAGE]" (a closed end is a close). Blank lines and lines
// starting with '#' are ignored. Shot paths are taken relative to base. A line longer than
// kMaxScriptLineLength or an event beyond kMaxScriptEvents is an error naming its line.
// Text starting with "quorvex-log N" is a game log: its header lines come first, its ticks
// never go back, nothing follows its end, and a last line without its line end is dropped
// with a warning (the program writing it was stopped in the middle of it).
ScriptParse parse_script(std::string_view text, const std::filesystem::path& base);

// The script or log in file, read and parsed; the error names the file: "cannot read script
// s.txt: Is a directory", "script s.txt: line 3: unknown key 'Foo'". A log whose name ends
// in kUnfinishedLogSuffix is read as any other, up to its last whole line.
ScriptParse read_script(const std::filesystem::path& file, const std::filesystem::path& base);

}  // namespace quorvex::log
