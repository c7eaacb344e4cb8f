/*
 * Offers each SDL event to one taker: on a key-down the screenshot key comes first, then the
 * fullscreen toggle, then the key layer, while events that are neither key nor window ones go to
 * the pads. Presses for the game are appended to the caller's vector; screenshots and fullscreen
 * act at once. A screenshot's outcome, good or bad, is shown in the title, which changes back only
 * if update_title() is called again as time passes.
 */
#include "hosts/sdl/window_controls.h"

#include <cstdio>
#include <ctime>

namespace quorvex::sdl {

// options_ is declared before keys_, pads_ and bell_, so it is filled first; they read the member
// since the parameter has been moved from by then.
WindowControls::WindowControls(SDL_Window* window, ControlOptions options)
    : window_(window),
      options_(std::move(options)),
      keys_(options_.keys),
      pads_(options_.computer, options_.say),
      bell_(options_.quiet),
      fullscreen_(window) {}

WindowControls::Taken WindowControls::handle(const SDL_Event& event, const VideoMemory& video,
                                             const VideoMemory& shown,
                                             std::vector<KeyPress>& presses) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      if (is_screenshot_key(key.scancode)) {
        // A key held down saves one picture; its repeats are still taken, so the key layer never
        // sees them.
        if (event.key.repeat == 0) {
          const bool as_shown = wants_shown_picture(key.mod);
          screenshot(as_shown ? shown : video, as_shown, SDL_GetTicks64());
        }
        return Taken::yes;
      }
      if (is_fullscreen_toggle(key.scancode, key.mod)) {
        if (event.key.repeat == 0) set_fullscreen(!fullscreen_.active());
        return Taken::yes;
      }
      KeyPress press = keys_.key_down(event.key);
      if (press.kind != KeyPress::Kind::ignored) presses.push_back(std::move(press));
      return Taken::yes;
    }
    case SDL_KEYUP:
      keys_.key_up(event.key);
      return Taken::yes;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // A key let go while another window has the focus sends no key-up here, so it would stay
        // held.
        keys_.release_all();
        pads_.release_all();
      }
      return Taken::no;
    default:
      return pads_.handle(event, presses) ? Taken::yes : Taken::no;
  }
}

void WindowControls::set_fullscreen(bool on) {
  if (window_ == nullptr) return;
  if (!fullscreen_.set(on)) {
    std::fprintf(stderr, "quorvex: cannot switch full screen: %s\n", SDL_GetError());
  }
}

void WindowControls::tick(const VideoMemory& video) {
  // Ahead of the window check, so the round is followed without a window too.
  round_.tick(video);
  if (window_ == nullptr) return;
  const int cursor =
      cursor_shown(fullscreen_.active(), round_.in_round()) ? SDL_ENABLE : SDL_DISABLE;
  // cursor_ starts at -1, neither SDL_DISABLE (0) nor SDL_ENABLE (1), so the first tick sets the
  // cursor.
  if (cursor != cursor_) {
    SDL_ShowCursor(cursor);
    cursor_ = cursor;
  }
}

void WindowControls::update_title(std::int64_t now_ms) {
  if (window_ == nullptr) return;
  if (const auto title = title_.title_change(now_ms)) SDL_SetWindowTitle(window_, title->c_str());
}

void WindowControls::set_title(std::string title) {
  title_.set_title(std::move(title));
  update_title(SDL_GetTicks64());
}

SavedShot WindowControls::screenshot(const VideoMemory& video, bool shown, std::int64_t now_ms) {
  RgbImage picture;
  if (shown && window_ != nullptr) {
    int width = 0, height = 0;
#if SDL_VERSION_ATLEAST(2, 26, 0)
    SDL_GetWindowSizeInPixels(window_, &width, &height);
#else
    SDL_GetWindowSize(window_, &width, &height);
#endif
    picture = shown_picture(video, width, height);
  } else {
    picture = screen_picture(video);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  SavedShot saved = save_screenshot(picture, screenshot_directory(options_.screenshots), local);
  if (saved.error.empty()) {
    title_.show("saved " + saved.path.filename().string(), now_ms);
  } else {
    // The game goes on: a screenshot is never worth stopping it for.
    std::fprintf(stderr, "quorvex: %s\n", saved.error.c_str());
    title_.show(saved.error, now_ms);
  }
  update_title(now_ms);
  return saved;
}

}  // namespace quorvex::sdl
