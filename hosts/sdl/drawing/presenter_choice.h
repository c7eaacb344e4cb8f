#pragma once
// Which presenter draws the window. Where SDL's renderer is a GPU's, it draws: textures scaled
// by the GPU, presented with vsync. Where it would draw in software (SDL's own software
// renderer, or OpenGL on Mesa's llvmpipe, softpipe or swrast), the window's surface with our
// own scaler costs a small part of it, since it redraws only what changed.

#include <string>
#include <string_view>

namespace quorvex::sdl {

// What draws the window: `automatic` takes the renderer where a GPU draws and the window's
// surface with our own scaler where the renderer would draw in software (--renderer).
enum class RendererChoice { automatic, gpu, surface };

struct PresenterChoice {
  bool surface = false;
  std::string why;  // for --verbose
};

// Whether SDL's renderer of this name draws in software; gl_renderer is OpenGL's renderer
// string where the renderer is an OpenGL one (empty otherwise).
bool draws_in_software(std::string_view renderer_name, std::string_view gl_renderer);

// Asks SDL's renderer on a hidden window what draws, in a child process started before the
// game's own SDL starts: a GL driver loaded only to be asked would stay in the game's process
// with its threads and tens of megabytes. Made by name, the choice needs no child.
class PresenterProbe {
 public:
  explicit PresenterProbe(RendererChoice asked);
  ~PresenterProbe();
  PresenterProbe(const PresenterProbe&) = delete;
  PresenterProbe& operator=(const PresenterProbe&) = delete;

  // The answer, waiting for the child if it has not given it yet (a few seconds at most: a
  // driver that hangs is given up, and the surface draws).
  PresenterChoice result();

 private:
  RendererChoice asked_;
  int pid_ = -1;
  int answer_fd_ = -1;
};

// What SDL's renderer says of itself, asked on a hidden window in this process.
PresenterChoice ask_sdl_renderer();

}  // namespace quorvex::sdl
