#pragma once
// The real host's entry with hooks for tests: the same run as quorvex::sdl::run, with a call
// on the display thread at every pass of its event loop (where a test pushes SDL events) and
// the count of frames drawn.

#include <cstdint>
#include <functional>

#include "host/sdl/sdl_host.h"

namespace quorvex::sdl {

struct RunHooks {
  // Display thread, every pass of the event loop, from the first one after the window opened
  // and the game's thread started until the loop ends.
  std::function<void()> each_pass;
  // Display thread, after every frame shown, with the count of frames so far.
  std::function<void(std::uint64_t)> after_frame;
};

struct RunStats {
  std::uint64_t frames_drawn = 0;
  double seconds = 0;  // from the window opening to the end of the event loop
};

int run_with(const SdlOptions& options, const std::function<void(Machine&)>& program,
             const RunHooks& hooks, RunStats* stats = nullptr);

}  // namespace quorvex::sdl
