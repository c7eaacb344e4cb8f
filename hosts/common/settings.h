#pragma once
// Settings a player asked to keep: `PROGRAM ... --remember` keeps the options given with it in
// $XDG_CONFIG_HOME/PROGRAM/settings (~/.config/PROGRAM/settings), every later start reads them
// first and its command line goes over them, `--forget` removes the file.
//
// The file holds one option a line, spelled as on the command line:
//
//     --fullscreen
//     --keys 1=Right Shift,Keypad 4
//
// so that each line is checked by the program's own option parser and means there what it
// means on the command line, with the same words when it is refused. That is why the file is
// not an INI file read by a library (libinih, say): an INI file would be a second spelling of
// every option ("fullscreen = true", and sections for nothing) to be checked a second time,
// while the reader of lines of words is a page long. Blank lines and lines that start with
// '#' are passed over; blanks at either end of a line are not part of it, so a value that
// begins or ends with one cannot be kept.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// An option the file may keep: one a player chooses for every game. per_player: it may stand
// once for each player, its value beginning "P=" (--keys 1=Q,D), and replaces only the same
// player's.
struct KeptOption {
  std::string_view name;
  bool per_player = false;
};

// One option with its value, as a file line or the command line gave it.
struct Setting {
  std::string name;                                 // "--skill"
  std::optional<std::string> value = std::nullopt;  // none for an option that takes none
  int line = 0;  // in the settings file; 0 for the command line's

  std::vector<std::string> words() const;  // {"--skill", "hard"}, as a command line gives them
  std::string text() const;                // "--skill hard", as the file spells it
};

// Whether b replaces a: the same option, and for one kept per player the same player.
bool replaces(const Setting& a, const Setting& b, std::span<const KeptOption> kept);

// $XDG_CONFIG_HOME when it is an absolute path (the standard says a relative one is ignored),
// else $HOME/.config; empty when neither is set.
std::filesystem::path config_home();
// config_home()/PROGRAM/settings; empty when there is no config home.
std::filesystem::path settings_path(std::string_view program);

// The file read, or why it cannot be: "cannot read PATH: REASON" or "PATH line N: REASON".
struct SettingsFile {
  bool found = false;  // false: there is none, which is no error
  std::vector<Setting> settings;
  std::string error;
};

// Reads the settings file. valued: the program's options that take a value; kept: those the
// file may hold. Refused: a file that is not a file (a directory, a pipe), one larger than any
// settings file, a line with a control character, an option not kept, a value missing or one
// given to an option that takes none, an option given twice. Never waits (a named pipe).
SettingsFile read_settings(const std::filesystem::path& path,
                           std::span<const std::string_view> valued,
                           std::span<const KeptOption> kept);

// What the program does with a setting from the file at this start. check: whether the
// setting is one the program takes on its own, "" or why not ("--renderer takes auto, gpu or
// surface, not fancy"), changing nothing. apply: puts it under the command line's options;
// why not, when it cannot go with them there.
struct SettingUse {
  std::string not_used;  // empty: used
  // not_used is said only with --verbose: the setting has no use at this start (a skill where
  // the computer plays no seat) rather than clashing with the command line.
  bool quiet = false;
};
struct SettingsHandlers {
  std::function<std::string(const Setting&)> check;
  std::function<SettingUse(const Setting&)> apply;
};

struct SettingsRequest {
  bool remember = false;  // --remember: keep this start's settings
  bool forget = false;    // --forget: remove the file, and read none
  bool verbose = false;   // say which settings came from the file
};

// What a start made of the file: what to say on stderr and, when a request cannot be met, why
// the program stops before it starts. `from_file`: the file's settings (all of them, none when
// it is refused), which --remember keeps beside the command line's.
struct SettingsUsed {
  std::vector<std::string> said;
  std::string refusal;
  std::vector<Setting> from_file;
};

// Reads the file at path (unless forgetting) and applies each setting the command line did not
// give (`given`: its kept options, in order). A file refused is said with its line and reason
// and applies nothing: the program starts without it. With --remember a refused file is not
// overwritten, which stops the program.
SettingsUsed use_settings(const std::filesystem::path& path,
                          std::span<const std::string_view> valued,
                          std::span<const KeptOption> kept, std::span<const Setting> given,
                          const SettingsRequest& request, const SettingsHandlers& handlers);

// The settings --remember keeps: the file's in their order, each the command line gives
// replaced where it stands, then the command line's others (a later one replacing an earlier).
std::vector<Setting> merged_settings(std::span<const Setting> from_file,
                                     std::span<const Setting> given,
                                     std::span<const KeptOption> kept);

// Writes the settings under a temporary name, then renames it into place, making the folders
// it stands in. "" on success, else why not: "cannot write PATH: REASON", or a value that one
// line cannot hold.
std::string write_settings(const std::filesystem::path& path, std::span<const Setting> settings,
                           std::string_view program);

// Does what the request asks of the file once the program is about to start: --forget removes
// it, --remember writes `used.from_file` merged with `given`. Returns what to say; `refusal` set
// when the file could not be written or removed.
std::vector<std::string> settle_settings(const std::filesystem::path& path,
                                         const SettingsUsed& used, std::span<const Setting> given,
                                         std::span<const KeptOption> kept,
                                         const SettingsRequest& request, std::string_view program,
                                         std::string& refusal);

}  // namespace quorvex
