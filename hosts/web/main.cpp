// The game in a web page: the data files are in the page's file system under /quorvex, the
// clock starts at the browser's time of day, and the program runs until it leaves; the last
// screen then stays on the page, and the page keeps the game's log. A game log the page was
// given (dropped on it, or named in its address) is played instead, as the window replays
// one.

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/game.h"
#include "hosts/common/level_rows.h"
#include "hosts/common/network_play.h"
#include "hosts/web/meet_socket.h"
#include "hosts/web/page_time.h"
#include "hosts/web/web_host.h"
#include "log/game_recorder.h"
#include "log/script.h"
#include "net/handshake.h"
#include "net/meet_messages.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"
#include "players/seats.h"
#include "players/skill.h"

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

// A game through the meeting server, as the page's address asks for it: 0 none, 1 host,
// 2 join, 3 watch; then the server's address (ws:// or wss://), the code, the computer's
// skill for this page's own player (empty: the person plays) and a tick to stop at (empty:
// none), each cut to fit `size` bytes with the closing NUL.
EM_JS(int, page_online_mode, (), { return Module.quorvexOnline.mode; });
EM_JS(void, page_online_field, (const char* name, char* out, int size),
      { stringToUTF8(String(Module.quorvexOnline[UTF8ToString(name)] || ""), out, size); });
EM_JS(void, page_online_code, (const char* code),
      { Module.quorvexOnlineCode(UTF8ToString(code)); });

std::string online_field(const char* name) {
  char text[512] = {};
  page_online_field(name, text, sizeof text);
  return text;
}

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

// What the page's log of a game is, kept beside the page when the game ends.
std::unique_ptr<quorvex::log::GameRecorder> start_recorder(quorvex::web::WebHost& host) {
  std::error_code ec;
  std::filesystem::create_directories(kLogDirectory, ec);
  std::string error;
  auto recorder = quorvex::log::GameRecorder::start(kLogDirectory, host.clock().start_hundredths(),
                                                    host.clock().melt_steps_per_second(),
                                                    host.interactive(), error);
  if (recorder) {
    host.add_observer(*recorder);
  } else {
    host.report(error);
  }
  return recorder;
}

// The log's text once the program has ended; empty when it could not be kept (said).
std::string finish_recorder(quorvex::log::GameRecorder* recorder, quorvex::web::WebHost& host,
                            int status) {
  if (!recorder) return {};
  std::string error;
  const std::filesystem::path path =
      recorder->finish(host.clock().tick(), status, host.last_report(), error);
  if (path.empty()) {
    host.report(error);
    return {};
  }
  return file_text(path);
}

// Nothing plays: the page says why and ends with `status`.
int refuse(const std::string& why, int status) {
  quorvex::web::WebHost host(quorvex::web::start_hundredths(), kMeltStepsPerSecond);
  if (!why.empty()) host.report(why);
  host.finish(status, "");
  return status;
}

// A game with another machine through the meeting server: the handshake with this page's
// data, then the program in lockstep with the other player (or following the host's game, for
// a watcher), paced by the browser's clock as ever. The log of the game is the page's, as the
// window keeps its own.
int online_main(int mode) {
  namespace net = quorvex::net;
  namespace web = quorvex::web;
  const std::string url = online_field("url");
  const bool watching = mode == 3;
  std::optional<quorvex::players::Skill> skill;
  if (const std::string word = online_field("computer"); !word.empty()) {
    skill = quorvex::players::parse_skill(word);
    if (!skill) return refuse("computer= takes easy, normal or hard, not " + word, 2);
    if (watching) return refuse("a watcher has no player for computer=", 2);
  }
  std::optional<std::int64_t> stop_tick;
  if (const std::string word = online_field("ticks"); !word.empty()) {
    char* end = nullptr;
    const long long n = std::strtoll(word.c_str(), &end, 10);
    if (*end != '\0' || n < 1) return refuse("ticks= takes a tick to stop at, not " + word, 2);
    stop_tick = n;
  }
  const auto say = [](const std::string& line) { web::say_online(line); };
  const net::Hello ours =
      net::our_hello(watching ? net::Role::watcher : net::Role::player,
                     net::data_digests(kDataDirectory, quorvex::level_rows(kDataDirectory)));
  net::Handshake shake;
  if (mode == 1) {
    say("asking the meeting server for a code");
    auto link = web::MeetSocket::host(url, shake.error);
    if (!link) return refuse(shake.error, 1);
    page_online_code(net::format_code(link->code()).c_str());
    net::HostOptions options;
    options.start_hundredths = web::start_hundredths();
    options.melt_rate = kMeltStepsPerSecond;
    options.say = say;
    shake = net::host_game(std::move(link), options, ours);
  } else {
    const std::string text = online_field("code");
    const auto code = net::parse_code(text);
    if (!code)
      return refuse("a game's code is 8 letters and digits like K7QM-2P9X, not " + text, 2);
    const std::string shown = net::format_code(*code);
    say((watching ? "watching " : "joining ") + shown);
    auto link = web::MeetSocket::join(
        url, *code, watching ? net::MeetRole::watcher : net::MeetRole::player, shake.error);
    if (!link) return refuse(shake.error, 1);
    shake = net::join_game(std::move(link), shown, ours, [] { return false; });
  }
  if (!shake.game) return refuse(shake.error, shake.status);
  net::NetGame& game = *shake.game;
  // Always through the server: a page sends nothing direct.
  game.relayed = true;
  game.way = "through the meeting server";

  web::WebHost host(game.start.start_hundredths, game.start.melt_rate);
  auto recorder = start_recorder(host);
  quorvex::players::ComputerSeats seats;
  const std::size_t own = game.seat == net::Seat::host ? 0 : 1;
  if (skill) {
    seats.plays[own] = true;
    seats.skill[own] = *skill;
  }
  // Seeded from the start time, as everywhere: the log of this game replays it.
  const auto computers = quorvex::computer_players(seats, game.start.start_hundredths,
                                                   quorvex::level_rows(kDataDirectory));
  quorvex::Machine machine(host);
  machine.set_directory(kDataDirectory);
  // A change of the delay is the page's state from then on; watchers coming and going are
  // the console's, as the window's --verbose lines.
  quorvex::NetworkPlay* playing = nullptr;
  const auto tell = [&](const std::string& line) {
    if (!watching && playing != nullptr && line.rfind("delay ", 0) == 0) {
      host.set_online_state(quorvex::online_text(playing->lockstep()->delay(), game.relayed),
                            "waiting for the other player");
    } else {
      std::printf("quorvex: %s\n", line.c_str());
    }
  };
  quorvex::NetworkPlay play(game, machine, computers, tell);
  playing = &play;
  play.attach(host);
  host.sources_see_tick_zero();
  // Both machines' tick 0 at the moment the handshake agreed.
  if (!watching) host.begin_at(web::real_us() + net::us_until_begin(game));
  if (watching) {
    net::WatchFeed& feed = *play.feed();
    host.catch_up_with([&feed](std::int64_t tick) { return feed.ticks_known_after(tick); });
    host.set_online_state(
        "watching " + net::format_code(static_cast<web::MeetSocket&>(*game.link).code()),
        "watching, waiting for the host");
  } else {
    host.set_online_state(quorvex::online_text(game.start.delay, game.relayed),
                          "waiting for the other player");
    // Each round ahead of the game, on the keys known so far, as in the window.
    host.show_ahead(machine, *play.lockstep());
  }
  if (stop_tick) host.stop_at_tick(*stop_tick);
  if (recorder) recorder->watch_files(machine);
  const int status = quorvex::run_program(
      machine, [&](quorvex::Machine& m) { quorvex::run_game_watched(m, host.round_in_play()); });
  const auto stopped = host.stopped_at();
  play.finish(stopped.value_or(host.clock().tick()), stopped.has_value());
  // A game stopped at its tick limit did not end: its log stays unfinished, as the tool's.
  std::string log;
  if (stopped) {
    if (recorder) log = file_text(recorder->unfinished_path());
  } else {
    log = finish_recorder(recorder.get(), host, status);
  }
  int end = status;
  if (const std::string message = play.end_message(); !message.empty()) {
    host.report(message);
    if (play.end_status() != 0) end = play.end_status();
  }
  // The game is over: the page's line of errors says how, the online state nothing more.
  web::say_online("");
  if (stopped) host.report("the tick limit of " + std::to_string(*stopped) + " ticks was reached");
  host.finish(end, log);
  return end;
}

}  // namespace

int main() {
  namespace web = quorvex::web;
  std::string refused;
  std::vector<std::string> notes;
  if (const auto log = page_replay(refused, notes)) return replay_main(*log, notes);
  // Nothing plays: the page says why.
  if (!refused.empty()) return refuse(refused == kSaidByThePage ? "" : refused, 2);
  if (const int mode = page_online_mode(); mode == 4) {
    return refuse(online_field("error"), 2);
  } else if (mode != 0) {
    return online_main(mode);
  }
  web::WebHost host(web::start_hundredths(), kMeltStepsPerSecond);
  // The game's log, as the window records it: a `quorvex-tool run` replays it exactly.
  auto recorder = start_recorder(host);
  quorvex::Machine machine(host);
  machine.set_directory(kDataDirectory);
  if (recorder) recorder->watch_files(machine);
  const int status = quorvex::run_program(machine, quorvex::run_game);
  host.finish(status, finish_recorder(recorder.get(), host, status));
  return status;
}
