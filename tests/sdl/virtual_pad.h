#pragma once
// Pads made by SDL's virtual joystick driver, which SDL maps as game controllers with the
// buttons and axes in its own order; each pad has a name, vendor and product of its own, so
// that SDL tells them apart as it does real pads. For the pad tests of the host and the match
// the window tests play with pads.

#include <SDL.h>

namespace quorvex::testing {

class VirtualPad {
 public:
  VirtualPad(const char* name, Uint16 product) : name_(name), product_(product) { plug(); }
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // Attached and opened, as a pad plugged in; false, with SDL_GetError() saying why, when not.
  bool plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1234;
    desc.product_id = product_;
    desc.name = name_;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
    return ok();
  }
  void unplug() {
    if (joystick_ == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }
  bool ok() const { return joystick_ != nullptr; }
  SDL_JoystickID id() const { return SDL_JoystickInstanceID(joystick_); }

  // The button's state as SDL reads it at its next update.
  void set(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
  }
  // A press and its release, each read by an update of its own.
  void press(SDL_GameControllerButton button) {
    set(button, true);
    SDL_JoystickUpdate();
    set(button, false);
    SDL_JoystickUpdate();
  }
  void stick(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
    SDL_JoystickUpdate();
  }

 private:
  const char* name_;
  Uint16 product_;
  SDL_Joystick* joystick_ = nullptr;
};

}  // namespace quorvex::testing
