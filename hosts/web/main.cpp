// The game in a web page: the data files are in the page's file system under /quorvex, the
// clock starts at the browser's time of day, and the program runs until it leaves; the last
// screen then stays on the page, and the page keeps the game's log. A game log the page was
// given (dropped on it, or named in its address) is played instead, as the window replays
// one.

#include <emscripten.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/game.h"
#include "hosts/web/page_time.h"
#include "hosts/web/web_host.h"
#include "log/game_recorder.h"
#include "log/script.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"

namespace {

// The melt's pace in the window's default: block moves a second.
constexpr double kMeltStepsPerSecond = 500;
// Where the log is written while the game runs, in the page's own memory.
constexpr const char* kLogDirectory = "/logs";

constexpr const char* kDataDirectory = "/quorvex";

// A replay refused where the page already said why.
constexpr std::string_view kSaidByThePage = "-";

// The page's replay, if it has one: its size (-1: none, -2: it could not be had, and the
// page said why), then its text.
EM_ASYNC_JS(int, page_replay_size, (), { return await Module.quorvexReplaySize(); });
EM_JS(void, page_replay_text, (char* out, int size),
      { stringToUTF8(Module.quorvexReplayText, out, size + 1); });
// Its file's name, cut to fit `size` bytes with the closing NUL.
EM_JS(void, page_replay_name, (char* out, int size),
      { stringToUTF8(Module.quorvexReplayName, out, size); });

// Through the C library: the C++ streams would add a third to the page's size.
std::string file_text(const std::filesystem::path& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The replay's log, read and checked as the window's --replay does: a bad log or other data
// is refused before the game starts (the reason in `error`), warnings go to `notes`.
std::optional<quorvex::log::ScriptParse> page_replay(std::string& error,
                                                     std::vector<std::string>& notes) {
  const int size = page_replay_size();
  if (size == -1) return std::nullopt;
  if (size < 0) {
    error = kSaidByThePage;
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  page_replay_text(text.data(), size);
  quorvex::log::ScriptParse log = quorvex::log::parse_script(text, "/");
  if (!log.error.empty()) {
    error = log.error;
  } else if (!log.log) {
    error = "it is a script, not a game log";
  } else {
    error = quorvex::log::check_logged_files(*log.log, kDataDirectory);
  }
  if (!error.empty()) {
    // Named as the page names a log it could not fetch.
    char name[256] = {};
    page_replay_name(name, sizeof name);
    error = "cannot play the log " + std::string(name) + ": " + error;
    return std::nullopt;
  }
  notes = log.warnings;
  if (const std::string w = quorvex::log::version_warning(*log.log); !w.empty()) {
    notes.push_back(w);
  }
  return log;
}

int replay_main(const quorvex::log::ScriptParse& log, const std::vector<std::string>& notes) {
  namespace web = quorvex::web;
  web::WebHost host(log.log->start_hundredths, log.log->melt_rate);
  for (const std::string& note : notes) host.report(note);
  host.replay(log);
  quorvex::Machine machine(host);
  machine.set_directory(kDataDirectory);
  const int status = quorvex::run_program(machine, quorvex::run_game);
  host.finish(status, "");
  return status;
}

}  // namespace

int main() {
  namespace web = quorvex::web;
  std::string refused;
  std::vector<std::string> notes;
  if (const auto log = page_replay(refused, notes)) return replay_main(*log, notes);
  if (!refused.empty()) {
    // Nothing plays: the page says why.
    web::WebHost host(web::start_hundredths(), kMeltStepsPerSecond);
    if (refused != kSaidByThePage) host.report(refused);
    host.finish(2, "");
    return 2;
  }
  web::WebHost host(web::start_hundredths(), kMeltStepsPerSecond);
  // The game's log, as the window records it: a `quorvex-tool run` replays it exactly.
  std::error_code ec;
  std::filesystem::create_directories(kLogDirectory, ec);
  std::string error;
  auto recorder = quorvex::log::GameRecorder::start(kLogDirectory, host.clock().start_hundredths(),
                                                    kMeltStepsPerSecond, host.interactive(), error);
  if (recorder) {
    host.add_observer(*recorder);
  } else {
    host.report(error);
  }
  quorvex::Machine machine(host);
  machine.set_directory(kDataDirectory);
  if (recorder) recorder->watch_files(machine);
  const int status = quorvex::run_program(machine, quorvex::run_game);
  std::string log;
  if (recorder) {
    const std::filesystem::path path =
        recorder->finish(host.clock().tick(), status, host.last_report(), error);
    if (path.empty()) {
      host.report(error);
    } else {
      log = file_text(path);
    }
  }
  host.finish(status, log);
  return status;
}
