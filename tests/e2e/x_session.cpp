/*
 * Runs a private X server and, if wanted, a window manager as child processes, and inspects and
 * drives that server's windows over one Xlib connection. The constructor goes from server to
 * display number to connection to window manager, and stops at the first failure with the reason
 * in fError. The window calls use fDisplay without a null check, so they need a constructor that
 * succeeded and no earlier kill_server(). Closing and full screen are requested by client
 * messages, which leave the action to the program or the window manager.
 */
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <signal.h>

#include <algorithm>
#include <bitset>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A window may go away between two requests; such errors are expected and ignored.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

int bits_of(unsigned long mask) {
  return static_cast<int>(std::bitset<64>(mask).count());
}

// A channel of a pixel, its kept bits moved to the top of eight.
uint8_t channel(unsigned long pixel, unsigned long mask) {
  // A visual without colour masks would give the loop below no set bit to find, and it would shift
  // past the width of the mask.
  if (mask == 0)
    return 0;
  int shift = 0;
  while (!((mask >> shift) & 1))
    ++shift;
  const int bits = bits_of(mask);
  const unsigned long value = (pixel & mask) >> shift;
  // Mask 0xF800 has 5 bits at shift 11: pixel 0xF800 gives 31, and 31 << 3 is 248, not 255. A
  // 10-bit channel loses its two low bits instead.
  return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

}  // namespace

XSession::XSession(int width, int height, int depth, bool window_manager)
    : fWidth(width), fHeight(height), fWantWindowManager(window_manager) {
  // Xlib's default handler ends the process on a protocol error. The handler is shared by all
  // connections of the process, not just this one.
  XSetErrorHandler(ignore_error);
  // -displayfd 1: the server picks a free display number and writes it on its stdout.
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  fServer = std::make_unique<Process>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen",
                                                               "0", screen, "-nolisten", "tcp"},
                                      std::map<std::string, std::string>{});
  if (!fServer->started()) {
    fError = "cannot start Xvfb (is it installed?)";
    return;
  }
  const std::optional<std::string> number =
      fServer->wait_line([](const std::string& line) { return !line.empty(); });
  if (!number) {
    fError = "Xvfb did not start: " + fServer->error_output();
    return;
  }
  fName = ":" + *number;
  fDisplay = XOpenDisplay(fName.c_str());
  if (fDisplay == nullptr) {
    fError = "cannot connect to Xvfb on " + fName;
    return;
  }
  if (!window_manager)
    return;

  fWindowManager = std::make_unique<Process>(
      std::vector<std::string>{"openbox", "--config-file", E2E_OPENBOX_RC},
      std::map<std::string, std::string>{{"DISPLAY", fName}});
  // The window manager is ready once it has announced itself on the root window.
  const Atom check = XInternAtom(fDisplay, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // While the property is missing the call still succeeds, with a count of 0. One unit is asked
    // for, as the property holds a single window id.
    XGetWindowProperty(fDisplay, DefaultRootWindow(fDisplay), check, 0, 1, False, XA_WINDOW, &type,
                       &format, &count, &after, &data);
    if (data)
      XFree(data);
    if (count == 1)
      return;
    // A timeout of 0 only looks whether openbox has exited, so an early death ends the wait before
    // the 30 seconds are over.
    if (!fWindowManager->started() || fWindowManager->wait_exit(Seconds(0)) ||
        Clock::now() > deadline) {
      fError = "openbox did not start: " + fWindowManager->error_output();
      // With the pointer null, ok() turns false although the connection is open. The error output
      // has to be read before this.
      fWindowManager.reset();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

XSession::~XSession() {
  // Clients go before the server: Xlib ends the whole process when it finds its connection lost.
  if (fWindowManager)
    fWindowManager->terminate();
  if (fDisplay)
    XCloseDisplay(fDisplay);
  if (fServer)
    fServer->terminate();
}

void XSession::kill_server() {
  if (fDisplay)
    XCloseDisplay(fDisplay);
  // Keeps the destructor from closing the connection a second time, and makes ok() false.
  fDisplay = nullptr;
  if (!fServer)
    return;
  kill(fServer->pid(), SIGKILL);
  fServer->wait_exit();
}

std::optional<std::string> XSession::title_of(XWindow window) {
  const Atom net_name = XInternAtom(fDisplay, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(fDisplay, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts units of four bytes, so at most 32768 bytes of a title are read; a longer
  // one can only be found by prefix. A property that is missing or of another type falls through
  // to the older WM_NAME.
  if (XGetWindowProperty(fDisplay, window, net_name, 0, 8192, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (type == utf8)
      return title;
  }
  char* name = nullptr;
  if (XFetchName(fDisplay, window, &name) && name != nullptr) {
    std::string title = name;
    XFree(name);
    return title;
  }
  return std::nullopt;
}

std::optional<XWindow> XSession::search(XWindow parent, const std::string& title, bool prefix) {
  Window root = 0, parent_of = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(fDisplay, parent, &root, &parent_of, &children, &count))
    return std::nullopt;
  std::optional<XWindow> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    const std::optional<std::string> name = title_of(children[i]);
    const bool named = name && (prefix ? name->rfind(title, 0) == 0 : *name == title);
    // IsViewable also requires every ancestor to be mapped. A window that matches by name but is
    // not viewable still has its children searched, as a window manager may put the client window
    // inside a frame of its own.
    if (named && XGetWindowAttributes(fDisplay, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
    } else {
      found = search(children[i], title, prefix);
    }
  }
  if (children)
    XFree(children);
  return found;
}

std::optional<XWindow> XSession::find_window(const std::string& title, Seconds timeout,
                                             bool prefix) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  for (;;) {
    if (std::optional<XWindow> window = search(DefaultRootWindow(fDisplay), title, prefix))
      return window;
    // The deadline is checked after a search, so even a timeout of 0 looks once.
    if (Clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<Placement> XSession::placement(XWindow window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(fDisplay, window, &attributes))
    return std::nullopt;
  Placement p;
  Window child = 0;
  // The x and y in the attributes are relative to the parent, which may be the window manager's
  // frame, so the window's own origin is translated to the root instead.
  if (!XTranslateCoordinates(fDisplay, window, DefaultRootWindow(fDisplay), 0, 0, &p.x, &p.y,
                             &child)) {
    return std::nullopt;
  }
  p.width = attributes.width;
  p.height = attributes.height;
  return p;
}

Image XSession::screenshot() {
  Image image;
  XImage* shot =
      XGetImage(fDisplay, DefaultRootWindow(fDisplay), 0, 0, static_cast<unsigned>(fWidth),
                static_cast<unsigned>(fHeight), AllPlanes, ZPixmap);
  // The caller sees a failure as an image of width 0 without pixels.
  if (shot == nullptr)
    return image;
  const Visual* visual = DefaultVisual(fDisplay, DefaultScreen(fDisplay));
  image.width = fWidth;
  image.height = fHeight;
  image.red_bits = bits_of(visual->red_mask);
  image.green_bits = bits_of(visual->green_mask);
  image.blue_bits = bits_of(visual->blue_mask);
  image.pixels.reserve(static_cast<size_t>(fWidth) * fHeight);
  for (int y = 0; y < fHeight; ++y) {
    for (int x = 0; x < fWidth; ++x) {
      const unsigned long pixel = XGetPixel(shot, x, y);
      image.pixels.push_back({channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                              channel(pixel, visual->blue_mask)});
    }
  }
  XDestroyImage(shot);
  return image;
}

std::optional<bool> XSession::cursor_invisible() {
  int event_base = 0, error_base = 0;
  if (!XFixesQueryExtension(fDisplay, &event_base, &error_base))
    return std::nullopt;
  XFixesCursorImage* cursor = XFixesGetCursorImage(fDisplay);
  if (cursor == nullptr)
    return std::nullopt;
  const size_t count = size_t{cursor->width} * cursor->height;
  // Each pixel is an unsigned long with ARGB in its low 32 bits, so the shift by 24 leaves alpha.
  // One pixel that is not fully transparent makes the cursor visible.
  const bool invisible = std::all_of(cursor->pixels, cursor->pixels + count,
                                     [](unsigned long argb) { return (argb >> 24) == 0; });
  XFree(cursor);
  return invisible;
}

void XSession::request_close(XWindow window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(fDisplay, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(fDisplay, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(fDisplay, window, False, NoEventMask, &event);
  // No reply is awaited, so without the flush the event could stay in Xlib's buffer.
  XFlush(fDisplay);
}

void XSession::destroy_window(XWindow window) {
  XDestroyWindow(fDisplay, window);
  // Waits until the server has handled the request, so the window is gone on return.
  XSync(fDisplay, False);
}

void XSession::toggle_full_screen_state(XWindow window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(fDisplay, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // toggle
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(fDisplay, "_NET_WM_STATE_FULLSCREEN", False));
  event.xclient.data.l[3] = 2;  // from a pager or the user
  // The message goes to the root window, where the window manager listens with these masks; the
  // window meant is named inside the event.
  XSendEvent(fDisplay, DefaultRootWindow(fDisplay), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(fDisplay);
}

bool XSession::full_screen_state(XWindow window) {
  const Atom full_screen = XInternAtom(fDisplay, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fDisplay, window, XInternAtom(fDisplay, "_NET_WM_STATE", False), 0, 64,
                         False, XA_ATOM, &type, &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return false;
  }
  const Atom* atoms = reinterpret_cast<const Atom*>(data);
  // Xlib hands over format 32 data as an array of longs, even where a long has 64 bits, which is
  // why it can be read as Atoms.
  const bool found = format == 32 && std::find(atoms, atoms + count, full_screen) != atoms + count;
  XFree(data);
  return found;
}

bool XSession::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // An empty result from run() compares unequal to 0, so no exit status counts as failure too.
  return run(argv, {{"DISPLAY", fName}}) == 0;
}
