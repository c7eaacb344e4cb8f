#pragma once
// The last text screen, kept on the terminal the game was started from. On the PC the text
// screen belongs to the console and outlives the program, with the system's prompt at the
// cursor; a window does not, so when the program ends on the text screen the host prints the
// 80 x 25 cells on standard output in ANSI colours.

#include <string>

#include "platform/video_memory.h"

namespace quorvex {

// The text screen as 25 rows of UTF-8 (code page 437 as Unicode, the codes below 32 as their
// glyphs, so that no control character reaches the terminal) with SGR colour sequences.
// Attribute 7, light grey on black, is left to the terminal's own colours, so that the plain
// parts of the screen read well on any terminal; every other attribute is given in full: one
// of the 8 + 8 ANSI foreground colours, one of the 8 backgrounds, and blink for bit 7. Blank
// cells on black at the end of a row are left out. Rows 1 to 24 end in a newline and row 25
// does not: the terminal's cursor stays on the screen's last row, where the PC's prompt shows.
std::string ansi_text_screen(const VideoMemory& video);

}  // namespace quorvex
