#pragma once
// `quorvex --key-test`: a screen of our own, not the game's, that shows which keys are down
// right now, so that two players can find two pairs of keys their keyboard takes at once
// (cheap keyboards drop some combinations) and give them with --keys. Esc ends it.

#include <SDL.h>

#include <vector>

#include "hosts/sdl/keys/key_layer.h"
#include "platform/video_memory.h"

namespace quorvex::sdl {

// The keys down in SDL's keyboard state, in scan code order.
std::vector<SDL_Scancode> keys_down();

// The test's text screen for the keys down: their names as --keys takes them, and each
// player's turn keys (their own unless taken, and those chosen) lit while down.
void draw_key_test(VideoMemory& video, const std::vector<SDL_Scancode>& down,
                   const KeyLayer& layer);

// Opens the window on the test and runs it until Esc or the close: 0, or 2 when the window
// cannot open.
int run_key_test(const KeyChoices& choices, bool fullscreen);

}  // namespace quorvex::sdl
