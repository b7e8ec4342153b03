// What the sdl display learns from X11 alone: the host window destroyed by the window
// system, the window manager switching full screen by itself, and a lost connection.
#include "displays/sdl/display_sdl.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace standin {

namespace {

// X errors about a window that went away meanwhile are harmless: the window manager
// destroys its frame when the window is hidden while SDL may still ask about that frame,
// and a host window destroyed from outside fails the graphics driver's requests on it
// (GLXBadDrawable) until the display has seen the destruction. SDL's own handler would
// end the process with status 1 for them.
XErrorHandler previous_x_handler = nullptr;
// Written and read on the SDL thread, the one that calls Xlib.
Window host_window = 0;
bool host_window_gone = false;

int on_x_error(::Display* display, XErrorEvent* error) {
  const bool missing = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (host_window != 0 && error->resourceid == host_window) {
    // Drawing on after that would have the graphics driver render into buffers it has
    // already dropped.
    host_window_gone = host_window_gone || missing || error->error_code >= 128;  // GLXBadDrawable
    return 0;
  }
  if (missing)
    return 0;
  return previous_x_handler ? previous_x_handler(display, error) : 0;
}

template <typename F>
void load(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

SdlDisplay* SdlDisplay::sConnectionOwner = nullptr;
std::atomic<bool> SdlDisplay::sConnectionLost{false};
std::atomic<bool> SdlDisplay::sFaulted{false};

namespace {

struct sigaction previous_fault_action;
std::atomic<int> guarded_fd{-1};  // the X connection's socket while a guard lives
std::atomic<pthread_t> guarded_thread{};

// A closed socket reads as its end (0) or fails with an error other than "nothing yet".
bool socket_broken(int fd) {
  char byte;
  const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void on_fault(int signal, siginfo_t* info, void* context) {
  const int fd = guarded_fd.load();
  if (fd >= 0 && pthread_equal(pthread_self(), guarded_thread.load()) && socket_broken(fd)) {
    SdlDisplay::sFaulted.store(true);
    for (;;)
      pause();
  }
  // Not this case: the previous handler takes the fault, as if this one had never been.
  sigaction(signal, &previous_fault_action, nullptr);
  (void)info;
  (void)context;
}

}  // namespace

DriverFaultGuard::DriverFaultGuard(::Display* display) {
  if (display == nullptr)
    return;
  guarded_thread.store(pthread_self());
  guarded_fd.store(ConnectionNumber(display));
  struct sigaction action = {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previous_fault_action);
}

DriverFaultGuard::~DriverFaultGuard() {
  if (guarded_fd.exchange(-1) < 0)
    return;
  sigaction(SIGSEGV, &previous_fault_action, nullptr);
}

// Before SDL opens its connection, so that a connection lost while SDL is still opening
// (the X server ended) reaches connection_lost instead of Xlib's default handler, which
// prints two lines and ends the process with status 1.
void SdlDisplay::watch_connection() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  if (x11 == nullptr)
    return;
  XIOErrorHandler (*set_io_error_handler)(XIOErrorHandler) = nullptr;
  load(x11, "XSetIOErrorHandler", set_io_error_handler);
  if (set_io_error_handler == nullptr)
    return;
  sConnectionOwner = this;
  set_io_error_handler(connection_lost);
}

XCalls load_x_calls() {
  XCalls x;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0)
    return {};
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr)
    return {};
  load(x11, "XSetErrorHandler", x.set_error_handler);
  load(x11, "XSetIOErrorHandler", x.set_io_error_handler);
  load(x11, "XInternAtom", x.intern_atom);
  load(x11, "XGetWindowProperty", x.get_window_property);
  load(x11, "XFree", x.free);
  load(x11, "XSendEvent", x.send_event);
  load(x11, "XQueryPointer", x.query_pointer);
  if (!x.complete())
    return {};
  previous_x_handler = x.set_error_handler(on_x_error);
  return x;
}

// What SDL does not report: the window destroyed by the window system, and the window
// manager changing the full-screen state itself. No other program can destroy a window of
// the platform: a host window destroyed is the display lost, which ends the application
// (never a close request the program could refuse).
void SdlDisplay::x11_event(const XEvent& event) {
  if (fHost.x_window == 0)
    return;
  if (event.type == DestroyNotify && event.xdestroywindow.window == fHost.x_window &&
      !fHost.destroyed) {
    fHost.destroyed = true;
    fServer.windows().display_lost("the window system destroyed the window");
  } else if (event.type == PropertyNotify && event.xproperty.window == fHost.x_window &&
             event.xproperty.atom == fWmState) {
    fHost.wm_state_changed = true;
  }
}

// The window manager's own full-screen request (its key or menu) is refused: the host
// window goes back to the mode the platform has, which only the application switches.
void SdlDisplay::keep_mode() {
  if (!fHost.wm_state_changed || !fHost.shown || fHost.destroyed || fHost.covering ||
      Clock::now() < fHost.mode_settled)
    return;
  fHost.wm_state_changed = false;
  if (wm_full_screen() == fHost.full_screen)
    return;
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = fHost.x_window;
  request.xclient.message_type = fWmState;
  request.xclient.format = 32;
  request.xclient.data.l[0] = fHost.full_screen ? 1 : 0;  // add : remove
  request.xclient.data.l[1] = static_cast<long>(fWmFullScreen);
  request.xclient.data.l[3] = 1;  // from an application
  fX.send_event(fXDisplay, DefaultRootWindow(fXDisplay), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

namespace {

// The most items of a property read: a window manager lists a few hundred atoms it supports.
constexpr long kMaxItems = 1 << 16;

// A property of 32-bit items (atoms, windows), as Xlib hands them: one long each. Empty when
// the window has none of that type, or is gone.
std::vector<unsigned long> property_of(const XCalls& x, ::Display* display, Window window,
                                       Atom name, Atom type) {
  Atom got = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (x.get_window_property(display, window, name, 0, kMaxItems, False, type, &got, &format, &count,
                            &after, &data) != Success ||
      data == nullptr) {
    return {};
  }
  std::vector<unsigned long> items;
  if (format == 32) {
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  x.free(data);
  return items;
}

bool holds(const std::vector<unsigned long>& items, unsigned long item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

bool SdlDisplay::wm_full_screen() {
  return holds(property_of(fX, fXDisplay, fHost.x_window, fWmState, XA_ATOM), fWmFullScreen);
}

// Whether a window manager runs that takes the full-screen state: the root's
// _NET_SUPPORTING_WM_CHECK names a window that names itself (one that has ended may leave the
// root's property behind), and the root's _NET_SUPPORTED lists the state. Away from X11,
// SDL's full screen is the host's own.
bool SdlDisplay::wm_takes_full_screen() {
  if (fXDisplay == nullptr)
    return true;
  const Window root = DefaultRootWindow(fXDisplay);
  const std::vector<unsigned long> check = property_of(fX, fXDisplay, root, fWmCheck, XA_WINDOW);
  if (check.size() != 1 || property_of(fX, fXDisplay, check[0], fWmCheck, XA_WINDOW) != check)
    return false;
  return holds(property_of(fX, fXDisplay, root, fWmSupported, XA_ATOM), fWmFullScreen);
}

// The pointer on the desktop, asked of the X server; none away from X11, or when the pointer
// is on another screen of the server.
std::optional<SDL_Point> SdlDisplay::pointer_on_desktop() {
  if (fXDisplay == nullptr)
    return std::nullopt;
  Window root = 0, child = 0;
  int x = 0, y = 0, in_x = 0, in_y = 0;
  unsigned int buttons = 0;
  if (!fX.query_pointer(fXDisplay, DefaultRootWindow(fXDisplay), &root, &child, &x, &y, &in_x,
                        &in_y, &buttons)) {
    return std::nullopt;
  }
  return SDL_Point{x, y};
}

void SdlDisplay::ignore_errors_of(Window window) {
  host_window = window;
}

bool SdlDisplay::host_window_failed() {
  return host_window_gone;
}

// Sets up what x11_event needs, where SDL runs on X11.
void SdlDisplay::watch_x11() {
  fX = load_x_calls();
  if (!fX.complete())
    return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  sConnectionOwner = this;
  fX.set_io_error_handler(connection_lost);
}

// The X connection is gone (the window system killed the client, or the X server ended):
// nothing of SDL can run again, and Xlib ends the process with status 1 if this returns.
// Called on the SDL thread, the one that calls Xlib, which stops here for good, counting
// as parked; at exit the process ends at once. While the display opens, the opening fails
// with the reason; once it is open, the server is told the display is lost.
int SdlDisplay::connection_lost(::Display*) {
  SdlDisplay& self = *sConnectionOwner;
  sConnectionLost.store(true);
  bool opening;
  {
    std::lock_guard<std::mutex> lock(self.fMutex);
    opening = self.fOpenState == OpenState::opening;
    self.fConnectionLost = true;
    self.fParked = true;
  }
  if (opening)
    self.fail(kConnectionLost);
  else
    self.fServer.windows().display_lost("the connection to the X server was lost");
  std::unique_lock<std::mutex> lock(self.fMutex);
  self.fCv.notify_all();
  self.fCv.wait(lock, [] { return false; });
  return 0;
}

}  // namespace standin
