/*
 * Turns the character and attribute bytes of the text screen into one string for a terminal. Each
 * row is first trimmed at its end, then written cell by cell, with a colour sequence only where
 * the attribute differs from the cell before.
 */
#include "devices/video/terminal_screen.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace quorvex {

namespace {

// The VGA's colour order is blue, green, red in bits 0-2; ANSI's is red, green, blue.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::uint8_t kPlainAttribute = 0x07;

bool is_blank(std::uint8_t code) { return code == 0 || code == ' ' || code == 255; }

std::string sgr(std::uint8_t attribute) {
  if (attribute == kPlainAttribute) return "\x1b[0m";
  const int foreground = attribute & 15;
  // The leading 0 clears the blink and colours set before. Attribute 0x1E gives 0;93;44:
  // foreground 14 is 90 + 3, background 1 is 40 + 4.
  std::string s = "\x1b[0;";
  s += std::to_string((foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7]);
  s += ';';
  s += std::to_string(40 + kAnsiColour[(attribute >> 4) & 7]);
  if (attribute & 0x80) s += ";5";
  s += 'm';
  return s;
}

}  // namespace

std::string ansi_text_screen(const VideoMemory& video) {
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    const std::size_t start = static_cast<std::size_t>(row * kColumns) * 2;
    int end = kColumns;
    while (end > 0) {
      const std::uint8_t code = video.text_byte(start + (end - 1) * 2);
      const std::uint8_t attribute = video.text_byte(start + (end - 1) * 2 + 1);
      // Bit 7 is not tested, so a blinking blank on black is dropped too.
      if (!is_blank(code) || (attribute & 0x70) != 0) break;
      --end;
    }
    int current = kPlainAttribute;
    for (int column = 0; column < end; ++column) {
      const std::uint8_t code = video.text_byte(start + column * 2);
      const std::uint8_t attribute = video.text_byte(start + column * 2 + 1);
      if (attribute != current) {
        out += sgr(attribute);
        current = attribute;
      }
      out += cp437_to_utf8(code);
    }
    // The next row starts by assuming plain colours, so a row must not end in others.
    if (current != kPlainAttribute) out += sgr(kPlainAttribute);
    if (row + 1 < kRows) out += '\n';
  }
  return out;
}

}  // namespace quorvex
