/*
 * Keeps the list of open game controllers, gives each a player's place where one is free, and
 * turns their events into KeyPress values. handle routes the events: device events go to added and
 * removed, which keep pads_ and places_ in step, while button and stick events look their pad up
 * by instance id and append to the caller's vector. pads_ holds connected pads only, but places_
 * outlives them, so a returning pad can be matched to the player it had. Each Pad remembers which
 * way its axes are pushed, so that one push gives one press.
 */
#include "hosts/sdl/keys/gamepads.h"

#include <algorithm>
#include <cstring>

#include "devices/keys/player_keys.h"

namespace quorvex::sdl {

namespace {

KeyPress entry(KeyString key) { return {KeyPress::Kind::entry, std::move(key)}; }
KeyPress press_only() { return {KeyPress::Kind::press_only, {}}; }

// A turn of the pad's player, or a bare key-down when the pad plays nobody: the button still
// ends a wait for a key.
KeyPress turn(int player, Turn t) {
  return player == 0 ? press_only() : entry(turn_key(player, t));
}

}  // namespace

// Pads of one model commonly share a GUID, so the serial tells them apart. Two such pads that
// report no serial compare equal, and either can then take the place the other left.
bool Gamepads::Identity::operator==(const Identity& other) const {
  return std::memcmp(guid.data, other.guid.data, sizeof guid.data) == 0 && serial == other.serial;
}

Gamepads::Gamepads(std::array<bool, 2> computer, std::function<void(const std::string&)> say)
    : computer_(computer), say_(std::move(say)) {
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!started_) tell(std::string("no gamepads: ") + SDL_GetError());
}

Gamepads::~Gamepads() {
  // Pads are closed while the subsystem still runs. SDL counts subsystem starts, so the quit is
  // made only when the constructor's start succeeded.
  for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::tell(const std::string& line) const {
  if (say_) say_(line);
}

// The pointer leads into pads_ and holds only until a pad is added or erased.
Gamepads::Pad* Gamepads::find(SDL_JoystickID id) {
  const auto it =
      std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == id; });
  return it == pads_.end() ? nullptr : &*it;
}

int Gamepads::player_of(SDL_JoystickID id) const {
  for (const Pad& pad : pads_) {
    if (pad.id == id) return pad.player;
  }
  return 0;
}

// True says that the event was of a controller kind, not that a press was appended: releases,
// remaps and events of an id not in pads_ count too.
bool Gamepads::handle(const SDL_Event& event, std::vector<KeyPress>& presses) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // Here which is a device index, while in the other events handled below it is the joystick
      // instance id; added gets the lasting id from the opened controller.
      added(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      removed(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
      if (Pad* pad = find(event.cbutton.which)) {
        button(*pad, static_cast<SDL_GameControllerButton>(event.cbutton.button), presses);
      }
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* pad = find(event.caxis.which)) {
        axis(*pad, static_cast<SDL_GameControllerAxis>(event.caxis.axis), event.caxis.value,
             presses);
      }
      return true;
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

void Gamepads::added(int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (controller == nullptr) {
    tell(std::string("cannot open a gamepad: ") + SDL_GetError());
    return;
  }
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  // SDL counts the opens of one controller, so the close here undoes only this second open and the
  // listed pad keeps working.
  if (find(id) != nullptr) {
    // SDL tells of a pad twice when it was there as the subsystem started.
    SDL_GameControllerClose(controller);
    return;
  }
  Pad pad;
  pad.controller = controller;
  pad.id = id;
  pad.identity.guid = SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller));
  if (const char* serial = SDL_GameControllerGetSerial(controller)) pad.identity.serial = serial;
  const char* name = SDL_GameControllerName(controller);
  pad.name = name != nullptr ? name : "a gamepad";

  // Its own place first, then one nobody had, then one whose pad is away.
  int chosen = -1;
  // Each pass tries player 1 before player 2. Say two pads had players 1 and 2 and both are away:
  // the second one, plugged in again, matches place 2 in pass 0, while a new pad finds nothing in
  // passes 0 and 1 and takes place 1 in pass 2.
  for (int pass = 0; pass < 3 && chosen < 0; ++pass) {
    for (int p = 0; p < 2 && chosen < 0; ++p) {
      const Place& place = places_[p];
      if (computer_[p] || place.connected) continue;
      // An empty remembered is unequal to any identity, so a place nobody had cannot match in pass
      // 0.
      const bool fits = pass == 0   ? place.remembered == pad.identity
                        : pass == 1 ? !place.remembered.has_value()
                                    : true;
      if (fits) chosen = p;
    }
  }
  if (chosen >= 0) {
    // This overwrites the identity remembered before, so a pad that was away loses its claim to a
    // place given out in pass 2.
    places_[chosen] = {pad.identity, true};
    pad.player = chosen + 1;
    tell("gamepad \"" + pad.name + "\" plays player " + std::to_string(pad.player));
  } else {
    tell("gamepad \"" + pad.name + "\" plays no player (both have one), only the menus");
  }
  pads_.push_back(std::move(pad));
}

void Gamepads::removed(SDL_JoystickID id) {
  Pad* pad = find(id);
  if (pad == nullptr) return;
  if (pad->player != 0) {
    // Only connected is cleared; remembered stays, and that is how added finds the place again. A
    // pad with player 0 holds no place and leaves without a message.
    places_[pad->player - 1].connected = false;
    tell("gamepad \"" + pad->name + "\" unplugged; player " + std::to_string(pad->player) +
         " keeps its place for it");
  }
  // The handle is closed before the erase destroys the Pad holding it. The pointer's distance from
  // the start of the vector is the index to erase.
  SDL_GameControllerClose(pad->controller);
  pads_.erase(pads_.begin() + (pad - pads_.data()));
}

// Only the turns depend on the pad's player. Up, Down, Enter and Esc come out the same for every
// pad, which is how one without a player still works the menus.
void Gamepads::button(Pad& pad, SDL_GameControllerButton button,
                      std::vector<KeyPress>& presses) const {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      presses.push_back(turn(pad.player, Turn::anticlockwise));
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      presses.push_back(turn(pad.player, Turn::clockwise));
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      presses.push_back(entry(up_key()));
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      presses.push_back(entry(down_key()));
      break;
    case SDL_CONTROLLER_BUTTON_A:
      presses.push_back(entry(enter_key()));
      break;
    case SDL_CONTROLLER_BUTTON_B:
      presses.push_back(entry(esc_key()));
      break;
    default:
      presses.push_back(press_only());
      break;
  }
}

// Two limits keep a trembling stick from repeating: a push counts from 16384 and is forgotten only
// inside 8000. The values 17000, 12000, 17000, 5000, 17000 give two presses, because 12000 changes
// nothing and 5000 makes the axis ready again.
void Gamepads::axis(Pad& pad, SDL_GameControllerAxis axis, int value,
                    std::vector<KeyPress>& presses) const {
  // The axis indexes pushed, which has SDL_CONTROLLER_AXIS_MAX entries, and SDL's invalid axis is
  // -1.
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
  int& pushed = pad.pushed[axis];
  const int side = value >= kPushed ? 1 : value <= -kPushed ? -1 : 0;
  if (side == 0) {
    if (value > -kDeadZone && value < kDeadZone) pushed = 0;
    return;
  }
  if (side == pushed) return;  // still the same push
  // A swing straight from one side to the other lands here as well, so it is a new push even when
  // no value near the middle was reported.
  pushed = side;
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      presses.push_back(turn(pad.player, side < 0 ? Turn::anticlockwise : Turn::clockwise));
      break;
    case SDL_CONTROLLER_AXIS_LEFTY:
      presses.push_back(entry(side < 0 ? up_key() : down_key()));
      break;
    // SDL reports triggers from 0 upwards, so a pull is the positive side.
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      presses.push_back(press_only());
      break;
    default:
      break;  // the right stick does nothing
  }
}

void Gamepads::release_all() {
  // A stick still held over gives a new press at its next motion event past kPushed.
  for (Pad& pad : pads_) pad.pushed.fill(0);
}

}  // namespace quorvex::sdl
