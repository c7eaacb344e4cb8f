/*
 * Starts an X server process for tests, tells when it is ready, and then acts on it through one
 * Xlib connection: it finds windows, reads their place, title and pixels, and asks them to close.
 * Keys and new sizes go by a separate xdotool process that knows the server by its display name.
 * Xlib reports many failures late, through a handler that only counts them, so methods note the
 * count, send, sync and compare. An optional window manager runs as a second child on the same
 * display and is ended before the connection and the server.
 */
#include "tests/xwin/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tests/xwin/child_process.h"

namespace quorvex::xwin {

namespace {

// An error from the server (most often: the window went away while we looked at it) fails
// the request that caused it, never the test process: Xlib's default handler would exit.
std::atomic<unsigned> failed_requests{0};
// Xlib ignores the result. The count is sure to include a request's error only after XSync, since
// requests are buffered and errors arrive with the server's later answers.
int note_error(Display*, XErrorEvent*) {
  ++failed_requests;
  return 0;
}

// Reads up to the newline, so "99\n" gives "99". The limit covers the whole number, not each byte.
// A timeout, a failed poll or the pipe's end all give "".
std::string read_display_number(int fd, std::chrono::milliseconds limit) {
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char c = 0;
    if (read(fd, &c, 1) != 1) return "";
    number += c;
  }
  number.pop_back();
  return number;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Binary PPM: a text header, then three raw bytes per pixel. The header is true only if rgb holds
// width * height * 3 bytes.
void write_ppm(const Screenshot& shot, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << shot.width << ' ' << shot.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(shot.rgb.data()),
            static_cast<std::streamsize>(shot.rgb.size()));
}

XServer::XServer(int width, int height) : width_(width), height_(height) {
  // The handler belongs to the process, not to one display, so a second server merely sets the
  // same one again.
  XSetErrorHandler(note_error);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  // -displayfd: the server takes the first display number nobody holds and tells it once it
  // accepts connections, so that tests running side by side never share a server.
  char log_name[] = "/tmp/quorvex-xvfb-XXXXXX";
  // Only the unique name is wanted here; the child is given the path, so this descriptor can go at
  // once.
  const int log_fd = mkstemp(log_name);
  if (log_fd >= 0) close(log_fd);
  ChildOptions xvfb;
  xvfb.argv = {QUORVEX_XVFB_PATH, "-displayfd", std::to_string(fds[1]), "-screen", "0",
               std::to_string(width) + "x" + std::to_string(height) + "x24",
               // TrueColor, so that a pixel's value is its colour.
               "-cc", "4", "-nolisten", "tcp"};
  xvfb.inherited_fd = fds[1];
  xvfb.stderr_path = log_name;
  server_ = std::make_unique<ChildProcess>(xvfb);
  // The parent's copy of the write end must go before the read: while it is open, a server that
  // died early would give no end of file, only a ten-second wait.
  close(fds[1]);
  const std::string number = read_display_number(fds[0], std::chrono::seconds(10));
  close(fds[0]);
  if (number.empty()) {
    server_.reset();
    const std::string log = file_text(log_name);
    unlink(log_name);
    throw std::runtime_error("Xvfb did not start: " + log);
  }
  unlink(log_name);
  name_ = ":" + number;
  // If this fails the constructor throws and the destructor does not run; server_, already a
  // complete member, is still destroyed.
  display_ = XOpenDisplay(name_.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot connect to Xvfb on " + name_);
}

// The order matters: the window manager is a client of the server, and the connection must close
// while the server still lives, because Xlib ends the whole process when it finds its connection
// broken.
XServer::~XServer() {
  if (window_manager_) {
    window_manager_->send_signal(SIGTERM);
    window_manager_->wait_for_exit(std::chrono::seconds(2));
    std::error_code ec;
    std::filesystem::remove_all(window_manager_home_, ec);
  }
  if (display_ != nullptr) XCloseDisplay(display_);
  // Asked first, so that it removes its lock file and socket; killed if it does not go.
  server_->send_signal(SIGTERM);
  server_->wait_for_exit(std::chrono::seconds(2));
}

std::optional<XWindowId> XServer::find_window(const std::string& title, long pid) {
  // A window manager puts each window in a frame of its own, a child of the root.
  return find_in(DefaultRootWindow(display_), title, pid, 3);
}

// Gives 0 when the property is absent or malformed, so a search for a particular process passes
// such a window over.
long XServer::window_pid(XWindowId window) {
  const Atom property = XInternAtom(display_, "_NET_WM_PID", True);
  if (property == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data != nullptr && format == 32 && items == 1) {
    // Xlib hands back format 32 items as longs, even where a long has 64 bits, so the cast must be
    // to long.
    pid = *reinterpret_cast<const long*>(data);
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// A move has no reply of its own; the sync brings in any error before the counts are compared.
// True means the server took the request, not that the window already stands at x, y.
bool XServer::move(XWindowId window, int x, int y) {
  const unsigned failed_before = failed_requests;
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
  return failed_requests == failed_before;
}

// Searches depth first, testing a window before its children. Depth 3 covers the parent's children
// and two levels below them, enough for a window inside a frame. A pid of 0 accepts any process.
std::optional<XWindowId> XServer::find_in(unsigned long parent, const std::string& title, long pid,
                                          int depth) {
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::optional<XWindowId> found;
  if (XQueryTree(display_, parent, &root_return, &parent_return, &children, &count) == 0) {
    return found;
  }
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    // A window can vanish after the tree was read, which fails here and skips it. One that is not
    // viewable is skipped with all below it, as nothing inside it can be viewable either.
    if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    const std::string name = window_title(children[i]);
    // The suffix lets "Quorvex" find "Quorvex - paused" but not "Quorvex key test".
    if ((name == title || name.starts_with(title + " - ")) &&
        (pid == 0 || window_pid(children[i]) == pid)) {
      found = children[i];
    }
    if (!found && depth > 1) found = find_in(children[i], title, pid, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::string XServer::window_title(XWindowId window) {
  // SDL names its windows in UTF-8, which XFetchName does not give back.
  XTextProperty name{};
  std::string title;
  if (XGetWMName(display_, window, &name) != 0 && name.value != nullptr) {
    title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
  }
  return title;
}

// The attributes give x and y relative to the parent, which may be a frame, so the window's own
// corner is translated to the root. In a frame at 100, 50 with the window 1, 20 inside it, the
// result is 101, 70.
std::optional<Geometry> XServer::geometry(XWindowId window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  Window child = 0;
  int x = 0, y = 0;
  if (XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child) ==
      0) {
    return std::nullopt;
  }
  return Geometry{x, y, attributes.width, attributes.height};
}

void XServer::start_window_manager() {
  ChildOptions openbox;
  openbox.argv = {QUORVEX_OPENBOX_PATH};
  // Nothing of the user's: no configuration, no session, no autostart.
  std::string home = (std::filesystem::temp_directory_path() / "quorvex-openbox-XXXXXX").string();
  if (mkdtemp(home.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  window_manager_home_ = home;
  openbox.environment = {{"DISPLAY", name_}, {"HOME", home}, {"XDG_CONFIG_HOME", home}};
  window_manager_ = std::make_unique<ChildProcess>(openbox);
  // In charge once it names its check window on the root.
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Also stops when openbox exits, so a failed start is reported without waiting out the ten
  // seconds.
  while (std::chrono::steady_clock::now() < deadline && window_manager_->running()) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool named =
        XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        items == 1;
    if (data != nullptr) XFree(data);
    if (named) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("openbox did not take charge of " + name_);
}

std::optional<Screenshot> XServer::shoot(XWindowId window) {
  // Read from the root window where the window is, as the screen shows it: a window that
  // reaches past the screen's edge (a window manager's placement, a window that did not
  // grow) cannot be read by itself, and its part off the screen stays black.
  const std::optional<Geometry> g = geometry(window);
  if (!g || g->width <= 0 || g->height <= 0) return std::nullopt;
  // Cuts the window to the screen. A window at x = -10, 100 wide, gives x0 = 0 and x1 = 90 on a
  // wider screen: 90 columns are read and the shot's first 10 stay black.
  const int x0 = std::max(g->x, 0), y0 = std::max(g->y, 0);
  const int x1 = std::min(g->x + g->width, width_), y1 = std::min(g->y + g->height, height_);
  Screenshot shot;
  shot.width = g->width;
  shot.height = g->height;
  shot.rgb.assign(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3,
                  0);
  // Wholly off the screen is a black shot, not a failure. Going on would turn a negative size into
  // a huge unsigned one.
  if (x1 <= x0 || y1 <= y0) return shot;
  XImage* image =
      XGetImage(display_, DefaultRootWindow(display_), x0, y0, static_cast<unsigned>(x1 - x0),
                static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  // Shifts mask and pixel down until the mask starts at bit 0, then scales to 0 to 255. Mask
  // 0xFF00 with pixel 0xAA00 gives 170; a five-bit mask 0xF800 with pixel 0x8000 gives 16 * 255 /
  // 31 = 131. A zero mask must return first, or the loop would not end.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return std::uint8_t{0};
    while ((mask & 1) == 0) {
      mask >>= 1;
      pixel >>= 1;
    }
    return static_cast<std::uint8_t>((pixel & mask) * 255 / mask);
  };
  for (int y = y0; y < y1; ++y) {
    // The shot is indexed from the window's corner, the image from the clipped one. With the
    // window at x = -10, each row starts 10 pixels in.
    std::size_t at = (static_cast<std::size_t>(y - g->y) * static_cast<std::size_t>(shot.width) +
                      static_cast<std::size_t>(x0 - g->x)) *
                     3;
    for (int x = x0; x < x1; ++x) {
      const unsigned long pixel = XGetPixel(image, x - x0, y - y0);
      shot.rgb[at++] = channel(pixel, image->red_mask);
      shot.rgb[at++] = channel(pixel, image->green_mask);
      shot.rgb[at++] = channel(pixel, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

// Sends the message a window manager would, but only to a window that lists WM_DELETE_WINDOW among
// its protocols. True means the message was sent without an error; whether the program ends is for
// the caller to wait for.
bool XServer::request_close(XWindowId window) {
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  Atom* offered = nullptr;
  int count = 0;
  bool takes_it = false;
  if (XGetWMProtocols(display_, window, &offered, &count) != 0) {
    for (int i = 0; i < count; ++i) takes_it = takes_it || offered[i] == delete_window;
    XFree(offered);
  }
  if (!takes_it) return false;
  const unsigned failed_before = failed_requests;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  const bool sent = XSendEvent(display_, window, False, NoEventMask, &event) != 0;
  XSync(display_, False);
  return sent && failed_requests == failed_before;
}

bool XServer::type_keys(XWindowId window, const std::vector<std::string>& keys) {
  // No window manager gives the focus here; the keys go where the focus is.
  const unsigned failed_before = failed_requests;
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  // Focusing a window that is gone or not viewable is an error, which shows only after this sync.
  // The sync also puts the focus in place before xdotool, on a connection of its own, sends the
  // keys.
  XSync(display_, False);
  if (failed_requests != failed_before) return false;
  std::vector<std::string> arguments = {"key", "--delay", "40"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  return run_xdotool(arguments);
}

// xdotool's errors arise on its own connection and never reach the counter here, so its exit
// status is the only sign of failure.
bool XServer::resize(XWindowId window, int width, int height) {
  return run_xdotool(
      {"windowsize", std::to_string(window), std::to_string(width), std::to_string(height)});
}

// Does not set the focus: the key goes to whichever window has it, so type_keys comes first. A key
// held down needs a second call with down false to release it.
bool XServer::hold_key(const std::string& key, bool down) {
  return run_xdotool({down ? "keydown" : "keyup", key});
}

// False when xdotool exits with anything but 0 or has no exit status within five seconds.
bool XServer::run_xdotool(const std::vector<std::string>& arguments) {
  ChildOptions xdotool;
  xdotool.argv = {QUORVEX_XDOTOOL_PATH};
  xdotool.argv.insert(xdotool.argv.end(), arguments.begin(), arguments.end());
  xdotool.environment = {{"DISPLAY", name_}};
  ChildProcess typing(xdotool);
  const std::optional<int> status = typing.wait_for_exit(std::chrono::seconds(5));
  return status && *status == 0;
}

}  // namespace quorvex::xwin
