#pragma once
// Xlib and SDL's window-system info for the X11 parts of the host, where the build has Xlib;
// QUORVEX_HAVE_X11 says whether it had. Only for .cpp files: the X headers' macros (KeyPress,
// None, Status...) would clash with ours anywhere else.

#if __has_include(<X11/Xlib.h>)
#ifndef SDL_VIDEO_DRIVER_X11
#define SDL_VIDEO_DRIVER_X11 1
#endif
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#define QUORVEX_HAVE_X11 1
#endif
