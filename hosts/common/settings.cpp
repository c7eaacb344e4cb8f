/*
 * Keeps chosen options in a small text file and puts them under the command line of later starts.
 * A start goes through it twice: use_settings reads and checks the whole file before it applies
 * any of it, and settle_settings later removes or rewrites the file. SettingsUsed carries the
 * settings read from the first step to the second, so the file is not read again for merging. One
 * rule, replaces, decides what counts as the same setting for repeats within the file, for command
 * line overrides and for merging. Failures come back as text, and an empty string means success.
 */
#include "hosts/common/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "devices/files/output_file.h"

namespace quorvex {

namespace {

// Far more than every option kept, each with a long folder name: a larger file is something
// else at that name.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

constexpr std::string_view kBlanks = " \t";

// Returns a view into the same characters, so it lasts no longer than they do. Text of blanks
// alone has to return early, as substr would throw on npos. For "  --skill hard " first is 2 and
// the last non-blank 13, which gives 12 characters.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The pointer leads into the caller's `kept`; null means that the settings do not keep the option.
const KeptOption* kept_option(std::span<const KeptOption> kept, std::string_view name) {
  const auto it =
      std::find_if(kept.begin(), kept.end(), [&](const KeptOption& k) { return k.name == name; });
  return it == kept.end() ? nullptr : &*it;
}

std::string kept_names(std::span<const KeptOption> kept) {
  std::string names;
  for (const KeptOption& k : kept) names += (names.empty() ? "" : ", ") + std::string(k.name);
  return names;
}

// The file's bytes, or why they cannot be read. Opened without waiting, as a named pipe
// would wait for a writer that may never come, and read only when it is a file.
std::string read_bytes(const std::filesystem::path& path, bool& found, std::string& bytes) {
  found = true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as not found, and it gives no reason. One that exists but cannot
    // be opened stays found and is reported.
    if (errno == ENOENT) found = false;
    return found ? std::strerror(errno) : "";
  }
  std::string why;
  struct stat st {};
  // Asked of the open descriptor rather than the path, so the answer is about the very file that
  // is read next, even if the name is given to another meanwhile.
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "it is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a file but a device or a pipe";
  } else {
    char buffer[4096];
    ssize_t n = 0;
    // The size is counted as bytes arrive, and reading stops once it passes the limit, so no more
    // than one buffer beyond it is held. A file of exactly 65536 bytes is accepted: the loop reads
    // once more and gets 0. An interrupted read is simply tried again.
    while (bytes.size() <= kMaxSettingsBytes && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        why = std::strerror(errno);
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (why.empty() && bytes.size() > kMaxSettingsBytes) {
      why = "larger than " + std::to_string(kMaxSettingsBytes / 1024) +
            " KiB, which no settings file is";
    }
  }
  ::close(fd);
  return why;
}

// One line read into a setting; why not when it cannot be.
std::string read_line(std::string_view line, std::span<const std::string_view> valued,
                      std::span<const KeptOption> kept, Setting& out) {
  // The cast matters where char is signed: the bytes of a non-ASCII folder name would be negative
  // there, and so count as below 0x20. A tab is let through because it is a blank.
  if (std::any_of(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
      })) {
    return "it holds a control character";
  }
  // The name ends at the first blank or '=', so "--keys 1=Q,D" and "--keys=1=Q,D" both give the
  // name "--keys" and the value "1=Q,D". A line without either is all name.
  const std::size_t end = line.find_first_of(" \t=");
  out.name = std::string(line.substr(0, end));
  if (kept_option(kept, out.name) == nullptr) {
    return "'" + out.name + "' is not an option the settings keep (those are " + kept_names(kept) +
           ")";
  }
  std::optional<std::string_view> value;
  // No value and an empty one stay distinct: "--fullscreen=" has an empty value, which is still
  // refused for an option that takes none.
  if (end != std::string_view::npos) value = trimmed(line.substr(end + 1));
  if (!listed(valued, out.name)) {
    if (value) return out.name + " takes no value";
  } else if (!value || value->empty()) {
    return out.name + " needs a value";
  } else {
    out.value = std::string(*value);
  }
  return "";
}

// Why one line cannot hold the setting, or empty.
std::string why_not_one_line(const Setting& s) {
  if (!s.value) return "";
  const std::string_view v = *s.value;
  if (v.find_first_of("\n\r") != std::string_view::npos) {
    return "cannot keep " + s.name + ": its value holds a line break";
  }
  // read_line trims what it reads, so such a value would come back changed at the next start.
  if (trimmed(v) != v) {
    return "cannot keep " + s.name + " '" + std::string(v) +
           "': a value that begins or ends with a blank is not kept";
  }
  return "";
}

}  // namespace

std::vector<std::string> Setting::words() const {
  std::vector<std::string> w{name};
  if (value) w.push_back(*value);
  return w;
}

std::string Setting::text() const { return value ? name + " " + *value : name; }

// The test works the same both ways round. For an option kept per player, the part before '=' is
// compared: "1=Q,D" and "1=A,S" both give "1" and replace each other, while "2=Q,D" stands beside
// them. An option not in `kept` is compared by name alone.
bool replaces(const Setting& a, const Setting& b, std::span<const KeptOption> kept) {
  if (a.name != b.name) return false;
  const KeptOption* k = kept_option(kept, a.name);
  if (k == nullptr || !k->per_player) return true;
  const auto player = [](const Setting& s) {
    return s.value ? s.value->substr(0, s.value->find('=')) : std::string();
  };
  return player(a) == player(b);
}

std::filesystem::path config_home() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return config;
  }
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; otherwise the result would be a path relative to the current
  // folder.
  if (home == nullptr || *home == '\0') return {};
  return std::filesystem::path(home) / ".config";
}

std::filesystem::path settings_path(std::string_view program) {
  const std::filesystem::path config = config_home();
  // An empty home is passed on as it is, because joining to it would give the relative path
  // "PROGRAM/settings". Callers test for the empty path.
  return config.empty() ? config : config / program / "settings";
}

SettingsFile read_settings(const std::filesystem::path& path,
                           std::span<const std::string_view> valued,
                           std::span<const KeptOption> kept) {
  SettingsFile out;
  std::string bytes;
  // A missing file gives no reason and no bytes, so the loop below does not run and the result is
  // empty with found false.
  if (const std::string why = read_bytes(path, out.found, bytes); !why.empty()) {
    out.error = "cannot read " + path.string() + ": " + why;
    return out;
  }
  int number = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    // A last line without a line break ends at the end of the bytes. For "a\nb", of size 3, the
    // lines end at 1 and 3, and `at` goes to 2 and then 4, which ends the loop.
    const std::size_t eol = std::min(bytes.find('\n', at), bytes.size());
    std::string_view line = std::string_view(bytes).substr(at, eol - at);
    at = eol + 1;
    // Blank lines and comments are counted too, so the number in a message matches what an editor
    // shows.
    ++number;
    // Has to go before read_line sees the line: trimmed leaves a carriage return alone, and it
    // would be refused as a control character.
    if (line.ends_with('\r')) line.remove_suffix(1);  // written on another system
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    Setting s;
    s.line = number;
    std::string why = read_line(line, valued, kept, s);
    if (why.empty()) {
      for (const Setting& earlier : out.settings) {
        if (replaces(earlier, s, kept)) {
          why = s.name + " is given on line " + std::to_string(earlier.line) + " already";
          break;
        }
      }
    }
    if (!why.empty()) {
      // One bad line voids the whole file, so a caller never gets the settings that stood before
      // it.
      out.settings.clear();
      out.error = path.string() + " line " + std::to_string(number) + ": " + why;
      return out;
    }
    out.settings.push_back(std::move(s));
  }
  return out;
}

SettingsUsed use_settings(const std::filesystem::path& path,
                          std::span<const std::string_view> valued,
                          std::span<const KeptOption> kept, std::span<const Setting> given,
                          const SettingsRequest& request, const SettingsHandlers& handlers) {
  SettingsUsed out;
  if (path.empty()) {
    const std::string why = "neither XDG_CONFIG_HOME nor HOME is set";
    if (request.remember) {
      out.refusal = "cannot keep the settings: " + why;
    } else if (request.forget) {
      out.said.push_back("no settings file: " + why);
    }
    return out;
  }
  // from_file stays empty, so --forget with --remember keeps only what this command line gives.
  if (request.forget) return out;  // removed before the start, and not read
  SettingsFile file = read_settings(path, valued, kept);
  if (file.error.empty()) {
    // Each setting is checked before the first is applied. With both in one loop, a bad third line
    // would leave the first two in force although the file is reported as not used.
    for (const Setting& s : file.settings) {
      if (std::string why = handlers.check(s); !why.empty()) {
        file.error = path.string() + " line " + std::to_string(s.line) + ": " + why;
        break;
      }
    }
  }
  if (!file.error.empty()) {
    if (request.remember) {
      out.refusal = file.error +
                    "; --remember does not replace it: mend it, or give --forget too to start "
                    "afresh";
    } else {
      out.said.push_back(file.error + "; starting without the settings file");
    }
    return out;
  }
  if (!file.found) return out;  // and nothing said: without the file nothing changes
  for (const Setting& s : file.settings) {
    const std::string where = path.string() + " line " + std::to_string(s.line) + ": ";
    // Searched from the back, so that when the command line gives an option twice the message
    // names the later one, which is also the one merged_settings keeps.
    const auto over = std::find_if(given.rbegin(), given.rend(),
                                   [&](const Setting& g) { return replaces(s, g, kept); });
    if (over != given.rend()) {
      if (request.verbose) {
        out.said.push_back(where + s.text() + " not used: the command line gives " + over->text());
      }
      continue;
    }
    const SettingUse use = handlers.apply(s);
    if (use.not_used.empty()) {
      if (request.verbose) out.said.push_back(where + s.text());
    } else if (request.verbose || !use.quiet) {
      out.said.push_back(where + s.text() + " not used: " + use.not_used);
    }
  }
  // Settings that were overridden or had no use at this start are handed on as well; otherwise
  // --remember would drop them from the file.
  out.from_file = std::move(file.settings);
  return out;
}

std::vector<Setting> merged_settings(std::span<const Setting> from_file,
                                     std::span<const Setting> given,
                                     std::span<const KeptOption> kept) {
  std::vector<Setting> out;
  // A setting replaced keeps its place, so that the file changes no more than it must.
  const auto put = [&](const Setting& s) {
    // The iterator is compared before emplace_back can move the elements, and is followed only
    // when nothing was added. With --keys kept per player, a file of "--skill easy" and "--keys
    // 1=Q,D" under "--skill hard" and "--keys 2=A,S" becomes "--skill hard", "--keys 1=Q,D",
    // "--keys 2=A,S".
    const auto earlier = std::find_if(out.begin(), out.end(),
                                      [&](const Setting& e) { return replaces(e, s, kept); });
    (earlier == out.end() ? out.emplace_back() : *earlier) = s;
  };
  for (const Setting& s : from_file) put(s);
  for (const Setting& s : given) put(s);
  // The old line numbers mean nothing in the merged list.
  for (Setting& s : out) s.line = 0;
  return out;
}

std::string write_settings(const std::filesystem::path& path, std::span<const Setting> settings,
                           std::string_view program) {
  const std::string name(program);
  // Both lines begin with '#', so read_settings passes over them.
  std::string text = "# Settings kept by " + name +
                     " --remember, one option a line as on the command line,\n# which goes "
                     "over them. " +
                     name + " --forget removes this file.\n";
  for (const Setting& s : settings) {
    // Values are checked before anything on disk is touched, so a refused one leaves the folders
    // and the earlier file as they were.
    if (std::string why = why_not_one_line(s); !why.empty()) return why;
    text += s.text() + "\n";
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // The error code is tested and not the returned bool, which is also false when the folders exist
  // already.
  if (ec) return "cannot write " + path.string() + ": " + ec.message();
  return write_output_file(path, text);
}

// To be called only when used.refusal is empty. A refused file leaves from_file empty, and
// --remember would then replace that file with the command line's settings alone.
std::vector<std::string> settle_settings(const std::filesystem::path& path,
                                         const SettingsUsed& used, std::span<const Setting> given,
                                         std::span<const KeptOption> kept,
                                         const SettingsRequest& request, std::string_view program,
                                         std::string& refusal) {
  std::vector<std::string> said;
  if (path.empty()) return said;  // said by use_settings
  // Removal comes first, so that with both requests the old file is gone before the new one is
  // written. If removal fails, nothing is written; a file that was not there is no failure.
  if (request.forget) {
    if (::unlink(path.c_str()) == 0) {
      said.push_back("forgot the settings in " + path.string());
    } else if (errno == ENOENT) {
      said.push_back("no settings were kept in " + path.string());
    } else {
      refusal = "cannot remove " + path.string() + ": " + std::strerror(errno);
      return said;
    }
  }
  if (!request.remember) return said;
  const std::vector<Setting> keep = merged_settings(used.from_file, given, kept);
  // Empty only when neither the file nor the command line gave a setting; nothing is written then.
  if (keep.empty()) {
    said.push_back("nothing to keep: --remember keeps " + kept_names(kept));
    return said;
  }
  // Sets the caller's refusal either way: to the reason on failure, and to empty on success.
  if (refusal = write_settings(path, keep, program); !refusal.empty()) return said;
  std::string kept_text;
  for (const Setting& s : keep) kept_text += (kept_text.empty() ? "" : ", ") + s.text();
  said.push_back("kept in " + path.string() + ": " + kept_text);
  return said;
}

}  // namespace quorvex
