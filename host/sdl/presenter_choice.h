#pragma once
// Which presenter draws the window. Where SDL's renderer is a GPU's, it draws: textures scaled
// by the GPU, presented with vsync. Where it would draw in software (SDL's own software
// renderer, or OpenGL on Mesa's llvmpipe, softpipe or swrast), the window's surface with our
// own scaler costs a small part of it, since it redraws only what changed.

#include <string>
#include <string_view>

#include "host/sdl/sdl_host.h"

namespace quorvex::sdl {

struct PresenterChoice {
  bool surface = false;
  std::string why;  // for --verbose
};

// Whether SDL's renderer of this name draws in software; gl_renderer is OpenGL's renderer
// string where the renderer is an OpenGL one (empty otherwise).
bool draws_in_software(std::string_view renderer_name, std::string_view gl_renderer);

// After SDL's video has started: asks SDL's renderer on a hidden window what draws, unless
// the choice was made by name.
PresenterChoice choose_presenter(RendererChoice asked);

}  // namespace quorvex::sdl
