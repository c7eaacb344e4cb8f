#pragma once
// The real host's entry with hooks for tests: the same run as quorvex::sdl::run, with a call
// in every pause of the host before it reads SDL's events (where a test pushes them), at
// least every few milliseconds while it sleeps, and the count of frames drawn.

#include <cstdint>
#include <functional>

#include "hosts/sdl/sdl_host.h"

namespace quorvex::sdl {

struct RunHooks {
  // In every pause of the host, before it reads SDL's events: from the first pause of the
  // game until the run ends.
  std::function<void()> each_pass;
  // After every frame shown, with the count of frames so far.
  std::function<void(std::uint64_t)> after_frame;
};

struct RunStats {
  std::uint64_t frames_drawn = 0;
  double seconds = 0;  // from the window opening to the end of the program
};

int run_with(const SdlOptions& options, const Program& program, const RunHooks& hooks,
             RunStats* stats = nullptr);
// A program that holds no round's worms: nothing is shown ahead.
int run_with(const SdlOptions& options, const std::function<void(Machine&)>& program,
             const RunHooks& hooks, RunStats* stats = nullptr);

}  // namespace quorvex::sdl
