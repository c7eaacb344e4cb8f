#pragma once
// Gamepads through SDL's game controller interface (SDL's own mapping database, and
// SDL_GAMECONTROLLERCONFIG for pads it lacks), turned into key presses of the game's keyboard:
// the game never learns that a pad exists, and a game played with pads records and replays
// as any other.
//
// Players: the first pad connected plays player 1, the second player 2; a player whose worm
// the computer steers is not given to a pad, so a pad alone plays player 2 under
// --computer 1. A pad unplugged keeps its player's place: plugged again, it takes it back.
// A pad new to the game takes a place no pad had first, and the place of a pad that is away
// only when no other is free (a pad whose batteries ran out can be swapped for another); a
// pad that finds no place still works the menus.
//
// Controls: the d-pad's left and right, the left stick pushed left and right, and the left
// and right shoulder buttons turn the pad's player's worm (A and D, or the Left and Right
// arrows); the d-pad and the stick up and down are Up and Down, the south button (A on most
// pads) Enter, the east button (B) Esc. Every other button, and a trigger pulled, is a
// key-down that queues nothing: it ends a wait for a key. A stick gives one press per push:
// it must come back inside the dead zone before it pushes again.

#include <SDL.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/keys/key_translation.h"

namespace quorvex::sdl {

class Gamepads {
 public:
  // A stick counts as pushed past half its travel and as back once inside the dead zone.
  static constexpr int kPushed = 16384;
  static constexpr int kDeadZone = 8000;

  // computer[p - 1]: player p's worm is the computer's, no pad takes it. say: --verbose lines
  // (each pad's name and the player it got), none when empty. Starts SDL's game controller
  // subsystem, whose device-added events then name the pads already connected.
  explicit Gamepads(std::array<bool, 2> computer = {false, false},
                    std::function<void(const std::string&)> say = {});
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Whether the subsystem started; without it no pad is ever seen.
  bool available() const { return started_; }

  // A pad's event: connects or disconnects it, or appends the key presses it gives.
  // False for any other event.
  bool handle(const SDL_Event& event, std::vector<KeyPress>& presses);

  // The player the pad with this joystick instance id plays: 1, 2, or 0 for none.
  int player_of(SDL_JoystickID id) const;

  // The window lost the focus: every stick counts as back in the middle, so that the first
  // push after it is one.
  void release_all();

 private:
  struct Identity {
    SDL_JoystickGUID guid{};
    std::string serial;
    bool operator==(const Identity& other) const;
  };
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    Identity identity;
    std::string name;
    int player = 0;
    // Per axis: -1 pushed to the negative side, +1 to the positive, 0 in the middle.
    std::array<int, SDL_CONTROLLER_AXIS_MAX> pushed{};
  };
  struct Place {
    std::optional<Identity> remembered;  // the pad that had it last
    bool connected = false;
  };

  void added(int device_index);
  void removed(SDL_JoystickID id);
  void button(Pad& pad, SDL_GameControllerButton button, std::vector<KeyPress>& presses) const;
  void axis(Pad& pad, SDL_GameControllerAxis axis, int value, std::vector<KeyPress>& presses) const;
  Pad* find(SDL_JoystickID id);
  void tell(const std::string& line) const;

  std::array<bool, 2> computer_;
  std::function<void(const std::string&)> say_;
  bool started_ = false;
  std::vector<Pad> pads_;
  std::array<Place, 2> places_;
};

}  // namespace quorvex::sdl
