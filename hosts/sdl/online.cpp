#include "hosts/sdl/online.h"

#include <memory>
#include <string>

#include "platform/video_memory.h"

namespace quorvex::sdl {

namespace {

constexpr std::string_view kListening = "listening on ";

// SDL's events while the handshake waits: true when the person gave up (Esc, the close).
// Nothing else reaches a game that has not started.
bool read_wait_events(Window& window, EventWait& events) {
  bool give_up = false;
  SDL_Event e;
  events.pump();
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    if (window.handle(e)) continue;
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
        (e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
         e.key.keysym.scancode == SDL_SCANCODE_ESCAPE)) {
      give_up = true;
    }
  }
  return give_up;
}

}  // namespace

void WaitTitle::add(const std::string& line) {
  if (line.rfind(kListening, 0) == 0) {
    addresses_ += addresses_.empty() ? " - " + line : ", " + line.substr(kListening.size());
  } else {
    // The last two lines: a refusal stays in sight while the host waits on, and a host that
    // refuses one joiner after another keeps a title of the same length.
    if (lines_.size() == 2) lines_.erase(lines_.begin());
    lines_.push_back(line);
  }
  text_ = "Quorvex" + addresses_;
  for (const std::string& l : lines_) text_ += " - " + l;
}

std::optional<net::NetGame> start_online(const SdlOptions& options, std::int32_t start_hundredths,
                                         Window& window, EventWait& events, Console& console,
                                         const RunHooks& hooks, int& status) {
  // Nothing of a game shows until both machines agree on one.
  const auto blank = std::make_unique<VideoMemory>();
  WaitTitle title;
  const auto say = [&](const std::string& line) {
    console.line("quorvex: " + line);
    console.flush();
    title.add(line);
    SDL_SetWindowTitle(window.sdl_window(), title.text().c_str());
  };
  const auto give_up = [&] {
    if (hooks.each_pass) hooks.each_pass();
    // A moment's look at the signals and the window; the handshake sleeps on its socket.
    events.wait(EventWait::now_us() + 1000);
    const bool signalled = events.take_signal();
    const bool asked = read_wait_events(window, events);
    window.present(*blank, EventWait::now_us());
    return signalled || asked;
  };
  window.show();
  net::Handshake shake =
      start_network_game(options.network, options.data_directory, start_hundredths,
                         options.melt_steps_per_second, say, give_up);
  if (!shake.game) {
    console.line("quorvex: " + shake.error);
    console.flush();
    status = shake.status;
    return std::nullopt;
  }
  // The wait's title is gone with this function; the game's own title is the host's to set.
  say_during_game(*shake.game, [&console](const std::string& line) {
    console.line("quorvex: " + line);
    console.flush();
  });
  if (options.network.mode == NetworkOptions::Mode::join) {
    console.line("quorvex: " + joined_text(options.network, shake.game->start.delay));
    console.flush();
  }
  if (options.verbose) {
    console.line("quorvex: " + online_text(shake.game->start.delay, shake.game->relayed) +
                 " (round trip " + std::to_string(shake.game->round_trip_ms) + " ms, spread " +
                 std::to_string(shake.game->spread_ms) + " ms)");
    if (!shake.game->way.empty()) console.line("quorvex: " + shake.game->way);
  }
  return std::move(shake.game);
}

}  // namespace quorvex::sdl
