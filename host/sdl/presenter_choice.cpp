/*
 * Decides whether the window is drawn through its surface or through SDL's renderer. A choice made
 * by name is returned at once; otherwise a hidden window gets a trial renderer, whose name, with
 * OpenGL's own renderer string where there is one, is matched against known software renderers.
 * Without a window or a renderer the answer is the surface. The reason travels with the result as
 * text.
 */
#include "host/sdl/presenter_choice.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

namespace quorvex::sdl {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// OpenGL's renderer string of the context that is current, or empty.
std::string current_gl_renderer() {
  constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return {};
  const unsigned char* name = get_string(kGlRenderer);
  return name == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(name));
}

}  // namespace

bool draws_in_software(std::string_view renderer_name, std::string_view gl_renderer) {
  if (lower(renderer_name) == "software") return true;
  const std::string gl = lower(gl_renderer);
  // Searched for anywhere in the string, since the driver's name can come with details such as its
  // LLVM version.
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
    if (gl.find(software) != std::string::npos) return true;
  }
  return false;
}

PresenterChoice choose_presenter(RendererChoice asked) {
  if (asked == RendererChoice::surface) return {true, "asked for with --renderer surface"};
  if (asked == RendererChoice::gpu) return {false, "asked for with --renderer gpu"};
  SDL_Window* probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                       SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return {true, std::string("no window to ask SDL in: ") + SDL_GetError()};
  SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED);
  // Flags of 0 also admit a renderer that is not accelerated.
  if (renderer == nullptr) renderer = SDL_CreateRenderer(probe, -1, 0);
  PresenterChoice choice;
  if (renderer == nullptr) {
    choice = {true, std::string("SDL offers no renderer: ") + SDL_GetError()};
  } else {
    // Zeroed, so that a failed query leaves the name null: it is then reported as unnamed and
    // counted as a GPU's.
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const std::string name = info.name != nullptr ? info.name : "";
    // The prefix covers opengles2 as well as opengl; creating such a renderer left its context
    // current, which the query needs.
    const std::string gl = name.rfind("opengl", 0) == 0 ? current_gl_renderer() : "";
    const std::string what =
        "SDL's renderer is " + (name.empty() ? "unnamed" : name) + (gl.empty() ? "" : " on " + gl);
    choice.surface = draws_in_software(name, gl);
    choice.why = what + (choice.surface ? ", which draws in software" : ", which a GPU draws");
    SDL_DestroyRenderer(renderer);
  }
  SDL_DestroyWindow(probe);
  return choice;
}

}  // namespace quorvex::sdl
