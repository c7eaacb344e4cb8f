#pragma once
// The real host: an SDL window that shows the machine's screen, the wall clock, the keyboard.
// No SDL type appears here; the game includes this only in main.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvex {
class Machine;
}

namespace quorvex::sdl {

// What draws the window: `automatic` takes the renderer where a GPU draws and the window's
// surface with our own scaler where the renderer would draw in software (--renderer).
enum class RendererChoice { automatic, gpu, surface };

struct SdlOptions {
  bool fullscreen = false;
  RendererChoice renderer = RendererChoice::automatic;
  bool verbose = false;                // which presenter draws, and why, on stderr
  double melt_steps_per_second = 500;  // 0: the melt runs unpaced
  std::filesystem::path data_directory = ".";
  std::vector<std::string> keys;         // --keys values, each taken by add_key_choice
  std::filesystem::path screenshot_dir;  // --screenshot-dir; empty: the pictures folder
  bool quiet = false;                    // --quiet: the bell stays silent
};

// Opens the window, runs program on a thread of its own (named "quorvex-game") while this
// thread handles events and draws, and returns the program's exit status: 0 after a normal
// end or when the window is closed, 1 after a fatal error or a refused picture (whose message
// stays in the window until a key is pressed or the window is closed), 2 when the window
// cannot open or there is no display ("no display: ..." on stderr, unless SDL_VIDEODRIVER
// names a driver).
int run(const SdlOptions& options, const std::function<void(Machine&)>& program);

}  // namespace quorvex::sdl
