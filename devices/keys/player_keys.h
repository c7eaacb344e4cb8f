#pragma once
// The keys the players turn with, as queue entries: what every other way of turning (a pad,
// a key of the player's choosing) sends, so that the game hears nothing it would not hear
// from the keyboard.

#include "platform/keyboard.h"

namespace quorvex {

enum class Turn { anticlockwise, clockwise };

// Player 1's A and D (lower case, as the keys give them without Shift), player 2's Left and
// Right arrows (byte 0 and scan codes 75 and 77).
inline KeyString turn_key(int player, Turn turn) {
  if (player == 1) return turn == Turn::anticlockwise ? KeyString("a") : KeyString("d");
  return extended_key(turn == Turn::anticlockwise ? 75 : 77);
}

// The menus' keys.
inline KeyString up_key() { return extended_key(72); }
inline KeyString down_key() { return extended_key(80); }
inline KeyString enter_key() { return KeyString("\r"); }
inline KeyString esc_key() { return KeyString("\x1b"); }

}  // namespace quorvex
