#pragma once
// Code page 437, the PC's character set, as Unicode: for text screens shown outside the PC.

#include <cstdint>
#include <string>

namespace quorvex {

// The character of a code as UTF-8: 1 to 31 and 127 as their graphic symbols (so that no
// control character reaches a terminal), 128 to 254 as the standard table gives them, and 0
// and 255 as a space.
std::string cp437_to_utf8(std::uint8_t code);

}  // namespace quorvex
