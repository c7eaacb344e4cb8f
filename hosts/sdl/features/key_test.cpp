/*
 * Runs a stand-alone screen that redraws the held keys after each batch of SDL events.
 * run_key_test owns the window and the loop: it reads the keyboard state, has draw_key_test fill
 * an 80 by 25 text screen in VideoMemory, presents it, then sleeps until an event comes. The
 * drawing gets its key list and KeyLayer as arguments and asks SDL only for key names, so it keeps
 * nothing from one frame to the next. SDL's video must be running before the KeyLayer is built,
 * because that is when chosen keys are resolved on the layout.
 */
#include "hosts/sdl/features/key_test.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "hosts/sdl/drawing/display.h"
#include "hosts/sdl/drawing/fullscreen.h"
#include "hosts/sdl/drawing/surface_presenter.h"

namespace quorvex::sdl {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::uint8_t kPlain = 0x07;
constexpr std::uint8_t kBar = 0x1F;
constexpr std::uint8_t kDown = 0x2F;  // white on green
constexpr std::uint8_t kUp = 0x08;    // dark grey

// Writes a character byte and an attribute byte per cell: row 2, column 1 is cell 161, so bytes
// 322 and 323. Text past column 79 is cut, not wrapped. Callers must pass a row below kRows and a
// column of zero or more.
void put(VideoMemory& video, int row, int column, std::string_view text, std::uint8_t attr) {
  for (const char c : text) {
    if (column >= kColumns) return;
    const std::size_t cell = static_cast<std::size_t>(row * kColumns + column) * 2;
    video.set_text_byte(cell, static_cast<std::uint8_t>(c));
    video.set_text_byte(cell + 1, attr);
    ++column;
  }
}

// The name --keys takes for the key at this position on the current layout.
std::string name_of(SDL_Scancode code) {
  // The layout's name for the key comes first, then the scancode's own name, then # and the
  // scancode's number, so that a box on the screen is never blank.
  const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(code));
  if (name != nullptr && *name != '\0') return name;
  name = SDL_GetScancodeName(code);
  return name != nullptr && *name != '\0' ? name : "#" + std::to_string(code);
}

}  // namespace

std::vector<SDL_Scancode> keys_down() {
  int count = 0;
  // SDL owns this array and updates it as events are pumped, so the answer is as fresh as the last
  // event call. The index is the scancode.
  const Uint8* state = SDL_GetKeyboardState(&count);
  std::vector<SDL_Scancode> down;
  for (int i = 0; i < count; ++i) {
    if (state[i] != 0) down.push_back(static_cast<SDL_Scancode>(i));
  }
  return down;
}

void draw_key_test(VideoMemory& video, const std::vector<SDL_Scancode>& down,
                   const KeyLayer& layer) {
  video.set_mode(DisplayMode::text);
  video.set_text_cursor(kRows, kColumns + 1);  // past a row's end: not shown
  // put touches only the cells its text covers, so each row is blanked first and the box of a key
  // since released cannot linger.
  for (int row = 0; row < kRows; ++row) put(video, row, 0, std::string(kColumns, ' '), kPlain);
  put(video, 0, 0, std::string(kColumns, ' '), kBar);
  put(video, 0, 1, "Quorvex key test", kBar);
  put(video, 0, kColumns - 14, "Esc ends it", kBar);
  put(video, 2, 1, "Hold keys down: those the keyboard reports as down are shown below. Some",
      kPlain);
  put(video, 3, 1, "keyboards cannot take every pair of keys at once; find two pairs that show",
      kPlain);
  put(video, 4, 1, "together and give them as: quorvex --keys 1=Q,E --keys 2=KP_4,KP_6", kPlain);

  const auto is_down = [&](SDL_Scancode code) {
    return std::find(down.begin(), down.end(), code) != down.end();
  };
  // Each player's keys for each turn, as given: those chosen, then their own unless the other
  // player took them.
  const SDL_Scancode own[2][2] = {{SDL_SCANCODE_A, SDL_SCANCODE_D},
                                  {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}};
  for (int p = 1; p <= 2; ++p) {
    int column = 1;
    // Writes one piece and moves on by its length and a blank column: "Player 1" at column 1 takes
    // 8 cells, so the next piece starts at column 10.
    const auto say = [&](const std::string& text, std::uint8_t attr) {
      put(video, 5 + p, column, text, attr);
      column += static_cast<int>(text.size()) + 1;
    };
    say("Player " + std::to_string(p), kPlain);
    for (const int turn : {0, 1}) {
      say(turn == 0 ? " left:" : "  right:", kPlain);
      std::vector<SDL_Scancode> keys;
      if (const SDL_Scancode chosen = layer.chosen_keys(p)[static_cast<std::size_t>(turn)];
          chosen != SDL_SCANCODE_UNKNOWN) {
        keys.push_back(chosen);
      }
      const SDL_Scancode mine = own[p - 1][turn];
      // A player's own key is dropped once either player has chosen it. With 1=D,Q player 1's left
      // shows D and A, but the right shows Q alone, since D now turns left.
      if (!layer.chosen(mine) && std::find(keys.begin(), keys.end(), mine) == keys.end()) {
        keys.push_back(mine);
      }
      for (const SDL_Scancode code : keys)
        say(" " + name_of(code) + " ", is_down(code) ? kDown : kUp);
    }
  }

  put(video, 9, 1,
      "Down now: " + std::to_string(down.size()) + (down.size() == 1 ? " key" : " keys"), kPlain);
  int row = 11, column = 1;
  for (const SDL_Scancode code : down) {
    const std::string box = " " + name_of(code) + " ";
    // A box must end before the last column: a box of 3 cells still fits at column 76, while at 77
    // it moves to the next row. Keys that would go below row 24 are not drawn, though the count
    // above includes them.
    if (column + static_cast<int>(box.size()) >= kColumns) {
      if (++row >= kRows) break;
      column = 1;
    }
    put(video, row, column, box, kDown);
    column += static_cast<int>(box.size()) + 1;
  }
  video.touch();
}

int run_key_test(const KeyChoices& choices, bool fullscreen) {
  // Our own screen needs no GPU: the window's surface and our scaler draw it, and without this
  // SDL would back that surface with an OpenGL renderer of its own on X11.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "quorvex: no display: %s\n", SDL_GetError());
    return 2;
  }
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  SDL_Window* window = SDL_CreateWindow("Quorvex key test", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 960, 720, flags);
  if (window == nullptr) {
    std::fprintf(stderr, "quorvex: cannot open the window: %s\n", SDL_GetError());
    // SDL_Init has succeeded by now, so this way out has to shut SDL down as well.
    SDL_Quit();
    return 2;
  }
  SDL_SetWindowMinimumSize(window, 320, 240);
  WindowFullscreen full(window);
  if (fullscreen) full.set(true);
  SDL_StopTextInput();
  {
    // The presenter was built on the window, so this scope ends its life before SDL_DestroyWindow
    // runs.
    SurfacePresenter presenter(window);
    VideoMemory video;
    const KeyLayer layer(choices);
    bool running = true;
    while (running) {
      // Drawing comes before the wait, so the first frame needs no event, and each later one shows
      // the keyboard state that the drained events left.
      draw_key_test(video, keys_down(), layer);
      presenter.present(video, 0);
      SDL_Event e;
      if (SDL_WaitEvent(&e) == 0) break;
      // Handles the event that ended the wait and then all others queued, so a burst of key events
      // costs one redraw.
      do {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
            (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE)) {
          running = false;
        } else if (e.type == SDL_WINDOWEVENT) {
          // A resize makes SDL's earlier window surface invalid, so the presenter is told of every
          // window event but the close.
          presenter.invalidate();
        }
      } while (SDL_PollEvent(&e) != 0);
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace quorvex::sdl
