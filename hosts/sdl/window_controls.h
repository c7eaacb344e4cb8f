#pragma once
// What the player does at the window beyond the game's keyboard, in one place the host hands
// every SDL event to: the keys (with the players' chosen ones), the gamepads, screenshots,
// fullscreen, the focus; and what the window does by itself at each tick: the cursor, the
// title's messages. The game hears of all of it only as the key presses this gives back.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devices/video/round_watch.h"
#include "hosts/sdl/drawing/fullscreen.h"
#include "hosts/sdl/drawing/screenshot.h"
#include "hosts/sdl/features/bell.h"
#include "hosts/sdl/keys/gamepads.h"
#include "hosts/sdl/keys/key_layer.h"
#include "platform/video_memory.h"

namespace quorvex::sdl {

struct ControlOptions {
  KeyChoices keys;                              // --keys
  std::filesystem::path screenshots;            // --screenshot-dir; empty: the pictures folder
  bool quiet = false;                           // --quiet: no bell
  std::array<bool, 2> computer{};               // players the computer steers: no pad takes them
  std::function<void(const std::string&)> say;  // --verbose lines, none when empty
};

class WindowControls {
 public:
  // window: SDL's video running; none in tests that only translate.
  WindowControls(SDL_Window* window, ControlOptions options);

  enum class Taken { no, yes };
  // Every SDL event, before the host looks at it. Key and pad events are taken here (the
  // presses they give the game appended, in order); so are the screenshot keys and Alt+Enter,
  // which never reach the game. Focus loss releases every held key and stick and is left for
  // the host to see too. A screenshot saves the game's screen `video`; with Shift, the
  // window's picture of `shown` (a network game's round shown ahead of the game).
  Taken handle(const SDL_Event& event, const VideoMemory& video, const VideoMemory& shown,
               std::vector<KeyPress>& presses);
  Taken handle(const SDL_Event& event, const VideoMemory& video, std::vector<KeyPress>& presses) {
    return handle(event, video, video, presses);
  }

  // At the start of every tick the game enters: the cursor, hidden in fullscreen and over
  // the window while a round is played.
  void tick(const VideoMemory& video);
  // The title's message after a screenshot, shown and taken back at now_ms (SDL's ticks).
  void update_title(std::int64_t now_ms);
  // The window's own title from now on ("Quorvex - online, delay 2 ticks"), under the
  // messages.
  void set_title(std::string title);
  // Milliseconds until update_title() has something to change, -1 for never.
  std::int64_t ms_to_change(std::int64_t now_ms) const { return title_.ms_to_change(now_ms); }

  void set_fullscreen(bool on);
  bool fullscreen() const { return fullscreen_.active(); }
  void ring_bell() { bell_.ring(); }

  // Saves a screenshot now, as Print Screen does (with Shift, shown: the window's picture).
  SavedShot screenshot(const VideoMemory& video, bool shown, std::int64_t now_ms);

 private:
  SDL_Window* window_;
  ControlOptions options_;
  KeyLayer keys_;
  Gamepads pads_;
  Bell bell_;
  WindowFullscreen fullscreen_;
  RoundWatch round_;
  TitleMessage title_{"Quorvex"};
  int cursor_ = -1;  // SDL_ENABLE or SDL_DISABLE as set last; -1 before the first tick
};

}  // namespace quorvex::sdl
