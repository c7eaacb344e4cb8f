#pragma once
// SDL wakes a display thread that sleeps in SDL_WaitEvent, when another thread pushes an
// event, with a message to the window sent over a second X connection. A wake-up still on its
// way when the window is destroyed (the game's last screen change as the window closes) comes
// back as BadWindow, and Xlib's default handler ends the program there with status 1 and an
// "X Error" on stderr. On X11 this lets exactly that error pass and hands every other to the
// handler before it; where the build has no Xlib it does nothing. Call before SDL_Init.

namespace quorvex::sdl {

void let_late_wakeups_pass();

}  // namespace quorvex::sdl
