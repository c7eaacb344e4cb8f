/*
 * Decides whether SDL's renderer or the window's surface draws, by creating a renderer on a hidden
 * window and judging its name and OpenGL string. The constructor forks a child that does the
 * asking and writes one line into a pipe; result() reads that line, reaps the child and turns the
 * line back into a choice. The fork has to come before the parent starts SDL. Where the question
 * gets no answer, the choice falls to the surface.
 */
#include "hosts/sdl/drawing/presenter_choice.h"

#include <SDL.h>
#include <fcntl.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quorvex::sdl {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// OpenGL's renderer string of the context that is current, or empty.
std::string current_gl_renderer() {
  constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
  using GetString = const unsigned char* (*)(unsigned);
  // Looked up at run time through SDL, so nothing here links against an OpenGL library.
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return {};
  const unsigned char* name = get_string(kGlRenderer);
  return name == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(name));
}

}  // namespace

// SDL's name must match whole, while the OpenGL string is searched, as drivers add details around
// their name: "opengl" with "llvmpipe (256 bits)" gives true.
bool draws_in_software(std::string_view renderer_name, std::string_view gl_renderer) {
  if (lower(renderer_name) == "software") return true;
  const std::string gl = lower(gl_renderer);
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
    if (gl.find(software) != std::string::npos) return true;
  }
  return false;
}

PresenterChoice ask_sdl_renderer() {
  SDL_Window* probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                       SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return {true, std::string("no window to ask SDL in: ") + SDL_GetError()};
  SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED);
  // Without the accelerated flag SDL may offer its software renderer, which is an answer too.
  if (renderer == nullptr) renderer = SDL_CreateRenderer(probe, -1, 0);
  PresenterChoice choice;
  if (renderer == nullptr) {
    // The error text is copied before SDL_DestroyWindow runs, which could change it.
    choice = {true, std::string("SDL offers no renderer: ") + SDL_GetError()};
  } else {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const std::string name = info.name != nullptr ? info.name : "";
    // A prefix test, so "opengles2" counts as well as "opengl"; the new renderer's context is
    // still current here.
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

namespace {

// How long the child may take: a software GL driver starts in a fraction of a second.
constexpr int kProbeTimeoutMs = 5000;

}  // namespace

PresenterProbe::PresenterProbe(RendererChoice asked) : asked_(asked) {
  // With a presenter asked for by name pid_ stays -1, and result() answers from asked_ alone.
  if (asked_ != RendererChoice::automatic) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child: its own SDL, one answer line ("s why" or "g why"), and out without running
    // anything of the parent's at exit.
    ::close(fds[0]);
    // Stands as the answer unless SDL_Init succeeds.
    std::string line = "s SDL's video would not start in the probe";
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
      const PresenterChoice choice = ask_sdl_renderer();
      line = (choice.surface ? "s " : "g ") + choice.why;
      SDL_Quit();
    }
    (void)!::write(fds[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = pid;
  answer_fd_ = fds[0];
}

// Covers a probe whose result() was never called; afterwards both members are -1 and nothing is
// closed or killed twice.
PresenterProbe::~PresenterProbe() {
  if (answer_fd_ >= 0) ::close(answer_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

PresenterChoice PresenterProbe::result() {
  if (asked_ == RendererChoice::surface) return {true, "asked for with --renderer surface"};
  if (asked_ == RendererChoice::gpu) return {false, "asked for with --renderer gpu"};
  if (pid_ < 0) return {true, std::string("cannot start the probe: ") + std::strerror(errno)};
  std::string answer;
  char buffer[512];
  // Reads until end of file, which comes when the child exits, since the parent has closed its own
  // write end. A timeout or an error ends the loop too.
  for (;;) {
    pollfd fd{answer_fd_, POLLIN, 0};
    if (::poll(&fd, 1, kProbeTimeoutMs) <= 0) break;
    const ssize_t n = ::read(answer_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(answer_fd_);
  answer_fd_ = -1;
  ::kill(pid_, SIGKILL);  // gone already, unless it hung
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  if (answer.size() < 2) return {true, "the probe of SDL's renderer gave no answer"};
  // The first letter is the choice and the text after the space the reason: "g abc" becomes
  // {false, "abc"}.
  return {answer[0] == 's', answer.substr(2)};
}

}  // namespace quorvex::sdl
