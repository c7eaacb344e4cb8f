// The game in a web page: the data files are in the page's file system under /quorvex, the
// clock starts at the browser's time of day, and the program runs until it leaves; the last
// screen then stays on the page, and the page keeps the game's log.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "flow/game.h"
#include "host/game_recorder.h"
#include "host/web/page_time.h"
#include "host/web/web_host.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"

namespace {

// The melt's pace in the window's default: block moves a second.
constexpr double kMeltStepsPerSecond = 500;
// Where the log is written while the game runs, in the page's own memory.
constexpr const char* kLogDirectory = "/logs";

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

}  // namespace

int main() {
  namespace web = quorvex::web;
  web::WebHost host(web::start_hundredths(), kMeltStepsPerSecond);
  // The game's log, as the window records it: a `quorvex-tool run` replays it exactly.
  std::error_code ec;
  std::filesystem::create_directories(kLogDirectory, ec);
  std::string error;
  auto recorder =
      quorvex::virt::GameRecorder::start(kLogDirectory, host.clock().start_hundredths(),
                                         kMeltStepsPerSecond, host.interactive(), error);
  if (recorder) {
    host.add_observer(*recorder);
  } else {
    host.report(error);
  }
  quorvex::Machine machine(host);
  machine.set_directory("/quorvex");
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
