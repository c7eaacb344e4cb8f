/*
 * Reads the players' key choices from the command line and lays them over the shared keyboard
 * translation. add_key_choice checks one value at a time against what earlier values left in
 * KeyChoices, and keeps keycodes, since no layout is consulted yet. A KeyLayer later resolves
 * these to scancodes, and key_down then works by position: a chosen key becomes its player's turn
 * key, any other goes to translate_key. key_down, key_up and release_all share held_, which
 * decides which repeats and which modifiers count.
 */
#include "hosts/sdl/keys/key_layer.h"

#include <algorithm>
#include <cctype>

namespace quorvex::sdl {

namespace {

// SDL's name for a key ("Keypad 4", "Left", "Q"), the name of its constant without the
// prefix as people write it from SDL's headers ("KP_4", "RSHIFT"), or the name a game log
// gives it ("Enter", "Esc", "PgUp").
SDL_Keycode key_named(std::string name) {
  SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
  if (key != SDLK_UNKNOWN) return key;
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // KP_4 is looked up as Keypad 4. A miss goes on to the steps below instead of ending the search.
  if (upper.rfind("KP_", 0) == 0) {
    key = SDL_GetKeyFromName(("Keypad " + name.substr(3)).c_str());
    if (key != SDLK_UNKNOWN) return key;
  }
  const struct {
    const char* constant;
    const char* name;
  } aliases[] = {{"LSHIFT", "Left Shift"}, {"RSHIFT", "Right Shift"}, {"LCTRL", "Left Ctrl"},
                 {"RCTRL", "Right Ctrl"},  {"LALT", "Left Alt"},      {"RALT", "Right Alt"},
                 {"PAGEUP", "PageUp"},     {"PAGEDOWN", "PageDown"},  {"ENTER", "Return"},
                 {"ESC", "Escape"},        {"PGUP", "PageUp"},        {"PGDN", "PageDown"},
                 {"INS", "Insert"},        {"DEL", "Delete"},         {"HASH", "#"}};
  for (const auto& a : aliases) {
    if (upper == a.constant) return SDL_GetKeyFromName(a.name);
  }
  // The last try turns underscores into spaces, so Right_Shift is found as Right Shift. A name
  // that fails here too comes back as SDLK_UNKNOWN, which the caller has to check.
  std::replace(name.begin(), name.end(), '_', ' ');
  return SDL_GetKeyFromName(name.c_str());
}

// The modifier bit a key sets while held, 0 for the other keys.
std::uint16_t modifier_of(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT:
      return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
      return KMOD_RSHIFT;
    case SDL_SCANCODE_LCTRL:
      return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL:
      return KMOD_RCTRL;
    case SDL_SCANCODE_LALT:
      return KMOD_LALT;
    case SDL_SCANCODE_RALT:
      return KMOD_RALT;
    default:
      return 0;
  }
}

std::string key_name(SDL_Keycode key) {
  const char* name = SDL_GetKeyName(key);
  return name != nullptr && *name != '\0' ? name : "that key";
}

}  // namespace

std::string add_key_choice(std::string_view value, KeyChoices& choices) {
  const std::string form = "--keys takes PLAYER=ANTICLOCKWISE,CLOCKWISE, as 1=Q,D or 2=KP_4,KP_6";
  // The player is a single character, so the equals sign must be at index 1. In 2=KP_4,KP_6 the
  // comma is at 6, which gives the names at 2 to 5 and from 7 on. Only the first comma after the
  // equals sign splits, so 1=Q,, chooses the comma key for clockwise.
  const std::size_t equals = value.find('=');
  const std::size_t comma = value.find(',', equals == std::string_view::npos ? 0 : equals);
  if (equals != 1 || comma == std::string_view::npos || comma == equals + 1 ||
      comma + 1 == value.size()) {
    return form + ", not '" + std::string(value) + "'";
  }
  if (value[0] != '1' && value[0] != '2') {
    return "--keys: there are players 1 and 2, not " + std::string(value.substr(0, 1));
  }
  const int player = value[0] - '0';
  if (choices.players[player - 1]) return "--keys " + std::to_string(player) + " is given twice";
  std::array<SDL_Keycode, 2> keys{};
  const std::string names[2] = {std::string(value.substr(equals + 1, comma - equals - 1)),
                                std::string(value.substr(comma + 1))};
  for (int i = 0; i < 2; ++i) {
    keys[i] = key_named(names[i]);
    if (keys[i] == SDLK_UNKNOWN) {
      return "--keys: no key is named '" + names[i] +
             "' (SDL's names, as Q, 4, Left, Right Shift, Keypad 4 or KP_4)";
    }
    switch (keys[i]) {
      case SDLK_PRINTSCREEN:
      case SDLK_F12:
        return "--keys: " + names[i] + " takes screenshots; choose another key";
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_ESCAPE:
      case SDLK_UP:
      case SDLK_DOWN:
        // By the name given: Enter and Return are one key.
        return "--keys: the menus need " + names[i] + "; choose another key";
      default:
        break;
    }
  }
  if (keys[0] == keys[1]) return "--keys: " + key_name(keys[0]) + " is given twice";
  // Index 2 - player is the other player: 1 for player 1, 0 for player 2. Only chosen keys are
  // compared, so player 1 may take Left, one of player 2's own keys.
  const auto& other = choices.players[2 - player];
  for (const SDL_Keycode key : keys) {
    if (other && std::find(other->begin(), other->end(), key) != other->end()) {
      return "--keys: " + key_name(key) + " is given twice, for player " +
             std::to_string(3 - player) + " and for player " + std::to_string(player);
    }
  }
  // Stored only after every check has passed, so a refused value leaves choices as it was.
  choices.players[player - 1] = keys;
  return {};
}

KeyLayer::KeyLayer(const KeyChoices& choices) {
  for (int p = 0; p < 2; ++p) {
    for (int t = 0; t < 2; ++t) {
      // A key that the current layout lacks resolves to SDL_SCANCODE_UNKNOWN and then counts as
      // not chosen.
      keys_[p][t] = choices.players[p] ? SDL_GetScancodeFromKey((*choices.players[p])[t])
                                       : SDL_SCANCODE_UNKNOWN;
    }
  }
}

std::optional<std::pair<int, Turn>> KeyLayer::chosen(SDL_Scancode code) const {
  // Unused slots of keys_ hold this same value, so without the test a key SDL cannot place would
  // match one of them and turn a worm.
  if (code == SDL_SCANCODE_UNKNOWN) return std::nullopt;
  for (int p = 0; p < 2; ++p) {
    for (int t = 0; t < 2; ++t) {
      if (keys_[p][t] == code) {
        return std::pair{p + 1, t == 0 ? Turn::anticlockwise : Turn::clockwise};
      }
    }
  }
  return std::nullopt;
}

KeyPress KeyLayer::key_down(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  // Codes enter held_ only in this method, so a repeat missing from it began before release_all
  // emptied the set. Repeats of a held key go on and give their press again.
  if (key.repeat != 0 && held_.count(code) == 0) return {};
  held_.insert(code);
  // A chosen key turns whatever else is held, and a chosen Shift, Ctrl or Alt is no modifier
  // of the other keys: two players press keys at once.
  if (const auto turn = chosen(code)) {
    return {KeyPress::Kind::entry, turn_key(turn->first, turn->second)};
  }
  std::uint16_t mod = key.keysym.mod;
  // Takes the bits of held chosen keys out of mod. With Left Shift chosen and held, X comes out
  // unshifted; if Right Shift is held too and not chosen, its own bit stays and X is shifted.
  for (const SDL_Scancode held : held_) {
    if (chosen(held)) mod &= static_cast<std::uint16_t>(~modifier_of(held));
  }
  return translate_key(code, mod);
}

// Erasing a code that is not in the set does nothing, so the release of a key that went down
// before the focus was lost does no harm.
void KeyLayer::key_up(const SDL_KeyboardEvent& key) { held_.erase(key.keysym.scancode); }

}  // namespace quorvex::sdl
