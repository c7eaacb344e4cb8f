#pragma once
// Showing a picture file: the graphics screen, its palette from the file's global colour
// table, the background colour over the whole screen, then the image drawn by the decoder.

#include <string>

#include "platform/byte_source.h"
#include "platform/machine.h"

namespace quorvex {

// Loads the named picture file from the machine's directory onto the graphics screen. A
// name without a dot gets ".gif" added; an empty name is asked for on the keyboard. A file
// the loader cannot show ends the program (end_program(1)) with its message on the screen
// and the host's report; a missing file ends it with "File not found" through fatal_error.
// The name is taken by value: the caller's string is never changed.
void load_picture(Machine& machine, std::string name);

// The file a picture name opens: a name with no dot anywhere gets ".gif" added.
std::string picture_file_name(std::string name);

// The part of load_picture after the file is open: the header and the blocks, then the
// screen, the palette, the background and the image. The source is positioned at the
// file's first byte.
void show_picture(Machine& machine, ByteSource& source);

}  // namespace quorvex
