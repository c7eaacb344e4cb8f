#pragma once
// Keys of the players' choosing, over the keyboard's own translation: `--keys 1=Q,D` and
// `--keys 2=KP_4,KP_6` make those keys send the player's turn keys (A and D, the Left and
// Right arrows). Keys are named by their character, as SDL names keys (Q, Left, Keypad 4 or
// KP_4, Right Shift), and found on the keyboard's layout when the window opens: `1=Q,D` is
// the keys that type Q and D, wherever the layout puts them. A player's own keys keep
// working beside the chosen ones unless the other player took them.
//
// The layer also knows which keys are held, so that when the window loses the focus every
// held key counts as released: a key repeats only while it is held since it went down in the
// window.

#include <SDL.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "devices/keys/player_keys.h"
#include "hosts/sdl/keys/key_translation.h"

namespace quorvex::sdl {

// Keys named on the command line, before the window opens.
struct KeyChoices {
  // [p - 1]: player p's anticlockwise and clockwise keys, when chosen.
  std::array<std::optional<std::array<SDL_Keycode, 2>>, 2> players;
};

// Reads one `--keys` value into choices. An empty string when it was taken, else why not:
// a player other than 1 or 2, a player given twice, a name SDL does not know, a key given
// twice (in this value or with an earlier one), a key the window keeps for itself (Print
// Screen, F12) or one the menus cannot do without (Enter, Esc, Up, Down).
std::string add_key_choice(std::string_view value, KeyChoices& choices);

class KeyLayer {
 public:
  // Resolves the chosen keys on the current keyboard layout (SDL's video must be running).
  explicit KeyLayer(const KeyChoices& choices = {});

  // A key-down in the window: what it gives the game. Repeats of a key that is not held (it
  // went down before the window lost the focus) give nothing.
  KeyPress key_down(const SDL_KeyboardEvent& key);
  void key_up(const SDL_KeyboardEvent& key);
  // The window lost the focus: nothing is held any more.
  void release_all() { held_.clear(); }

  // The player and turn a key position gives, when it is a chosen key.
  std::optional<std::pair<int, Turn>> chosen(SDL_Scancode code) const;
  // Player p's chosen keys, anticlockwise then clockwise (SDL_SCANCODE_UNKNOWN: none chosen).
  const std::array<SDL_Scancode, 2>& chosen_keys(int p) const { return keys_[p - 1]; }

 private:
  std::array<std::array<SDL_Scancode, 2>, 2> keys_{};  // SDL_SCANCODE_UNKNOWN: not chosen
  std::set<SDL_Scancode> held_;
};

}  // namespace quorvex::sdl
