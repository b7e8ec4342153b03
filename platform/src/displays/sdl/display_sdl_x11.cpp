// What the sdl display learns from X11 alone: the host window destroyed by the window
// system, the window manager switching full screen by itself, and a lost connection.
#include "display_sdl.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include <cstring>

namespace standin {

namespace {

// X errors about a window that went away meanwhile are harmless: the window manager
// destroys its frame when the window is hidden while SDL may still ask about that frame.
// SDL's own handler would end the process with status 1 for them.
XErrorHandler previous_x_handler = nullptr;

int on_x_error(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return previous_x_handler ? previous_x_handler(display, error) : 0;
}

template <typename F>
void load(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

SdlDisplay* SdlDisplay::sConnectionOwner = nullptr;

XCalls load_x_calls() {
  XCalls x;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return {};
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return {};
  load(x11, "XSetErrorHandler", x.set_error_handler);
  load(x11, "XSetIOErrorHandler", x.set_io_error_handler);
  load(x11, "XInternAtom", x.intern_atom);
  load(x11, "XGetWindowProperty", x.get_window_property);
  load(x11, "XFree", x.free);
  load(x11, "XSendEvent", x.send_event);
  if (!x.complete()) return {};
  previous_x_handler = x.set_error_handler(on_x_error);
  return x;
}

// What SDL does not report: the window destroyed by the window system (treated as its
// user's close request), and the window manager changing the full-screen state itself.
void SdlDisplay::x11_event(const XEvent& event) {
  if (fHost.x_window == 0) return;
  if (event.type == DestroyNotify && event.xdestroywindow.window == fHost.x_window && !fHost.destroyed) {
    fHost.destroyed = true;
    close_requested();
  } else if (event.type == PropertyNotify && event.xproperty.window == fHost.x_window &&
             event.xproperty.atom == fWmState) {
    fHost.wm_state_changed = true;
  }
}

// The window manager's own full-screen request (its key or menu) is refused: the host
// window goes back to the mode the platform has, which only the application switches.
void SdlDisplay::keep_mode() {
  if (!fHost.wm_state_changed || !fHost.shown || fHost.destroyed || Clock::now() < fHost.mode_settled) return;
  fHost.wm_state_changed = false;
  if (wm_full_screen() == fHost.full_screen) return;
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

bool SdlDisplay::wm_full_screen() {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (fX.get_window_property(fXDisplay, fHost.x_window, fWmState, 0, 64, False, XA_ATOM, &type, &format,
                             &count, &after, &data) != Success || data == nullptr) {
    return false;
  }
  bool full_screen = false;
  const Atom* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; format == 32 && i < count; ++i) full_screen |= atoms[i] == fWmFullScreen;
  fX.free(data);
  return full_screen;
}

// Sets up what x11_event needs, where SDL runs on X11.
void SdlDisplay::watch_x11() {
  fX = load_x_calls();
  if (!fX.complete()) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  sConnectionOwner = this;
  fX.set_io_error_handler(connection_lost);
}

// The X connection is gone (the window system killed the client): nothing of SDL can run
// again, and Xlib ends the process with status 1 if this returns. Called on the SDL
// thread, the one that calls Xlib: the window is asked to close as its user would, and
// the thread stops here for good, counting as parked; at exit the process ends at once.
int SdlDisplay::connection_lost(::Display*) {
  SdlDisplay& self = *sConnectionOwner;
  self.close_requested();
  std::unique_lock<std::mutex> lock(self.fMutex);
  self.fConnectionLost = true;
  self.fParked = true;
  self.fCv.notify_all();
  self.fCv.wait(lock, [] { return false; });
  return 0;
}

}  // namespace standin
