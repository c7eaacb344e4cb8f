#pragma once
// Showing a picture file: the graphics screen, its palette from the file's global colour
// table, the background colour over the whole screen, then the image drawn by the decoder.

#include <string>

#include "platform/byte_source.h"
#include "platform/machine.h"

namespace quorvex {

// What the loader read of a picture's logical screen descriptor.
struct PictureHeader {
  int packed = 0;      // the descriptor's packed byte
  int background = 0;  // the colour index the whole screen is filled with first
  // Bit 7 of the packed byte: a global colour table follows the descriptor.
  bool has_global_table() const { return (packed & 0x80) != 0; }
  // Entries of that table, from the low 3 bits of the packed byte: 2 to 256.
  int table_entries() const { return 2 << (packed & 7); }
  // The colours the picture sets: its table's entries, none without a table.
  int colour_count() const { return has_global_table() ? table_entries() : 0; }
};

// Loads the named picture file from the machine's directory onto the graphics screen. A
// name without a dot gets ".gif" added; an empty name is asked for on the keyboard. A file
// the loader cannot show ends the program (end_program(1)) with its message on the screen
// and the host's report; a missing file ends it with "File not found" through fatal_error.
// The name is taken by value: the caller's string is never changed. Returns what it read of
// the picture's header, for the tools.
PictureHeader load_picture(Machine& machine, std::string name);

// The file a picture name opens: a name with no dot anywhere gets ".gif" added.
std::string picture_file_name(std::string name);

// The part of load_picture after the file is open: the header and the blocks, then the
// screen, the palette, the background and the image. The source is positioned at the
// file's first byte.
PictureHeader show_picture(Machine& machine, ByteSource& source);

}  // namespace quorvex
