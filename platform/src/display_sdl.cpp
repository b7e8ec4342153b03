// The sdl display: the virtual screen shown through SDL2 in a real window.
//
// One thread owns every SDL call. At each retrace it uploads the application window's part
// of the frame buffer (the whole screen in full screen) to streaming textures in the
// screen's own pixel format, signals the retrace, then presents with vsync: the drawing
// thread writes the next frame while the present waits, so the two take turns. Where a
// present does not wait (no vertical retrace, a minimised window) a clock at the screen's
// rate paces the loop.
//
// The thread takes no window lock and no server lock that another thread holds while it
// waits for this one: it reads the model with display_view(), posts messages, and leaves
// window moves to a task on the server's own thread. Requests go the other way only: a mode
// switch, or the hiding of the last window, asks this thread and waits for it.
#include "display.h"
#include "pixels.h"
#include "sdl_input.h"
#include "server.h"
#include "tiles.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

// A host window position is the host's own choice once this long has passed since the
// window was shown or left full screen; before that the window manager is still placing it.
constexpr auto kSettleTime = std::chrono::milliseconds(500);
// How long the exit handler and a request to the SDL thread wait for it at most.
constexpr auto kParkWait = std::chrono::milliseconds(100);
constexpr auto kSyncWait = std::chrono::seconds(5);

// The texture format that shows a layout, from the table of layouts. SDL names 16- and 32-bit
// formats by the word in the host's byte order, 24-bit ones by the bytes in memory order.
// For a 16-bit word in the other byte order SDL has no format: the upload exchanges the two
// bytes of each pixel into a staging buffer and uses the host-order format.
struct TextureFormat {
  Uint32 sdl = SDL_PIXELFORMAT_UNKNOWN;
  bool swap16 = false;
};

TextureFormat texture_format(const PixelLayout& layout) {
  const bool host_order = layout.high_byte_first == (SDL_BYTEORDER == SDL_BIG_ENDIAN);
  switch (layout.bytes_per_pixel) {
    case 4: return {host_order ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_BGRX8888, false};
    case 3: return {layout.high_byte_first ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_BGR24, false};
    case 2: return {layout.green_bits == 6 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB1555, !host_order};
    default: return {};
  }
}

// The texture format of a frame buffer; unknown for an unserved format or an odd pixel size.
TextureFormat texture_format(const FrameBuffer& buffer) {
  const PixelLayout* layout = layout_of(buffer.format());
  if (layout == nullptr || layout->bytes_per_pixel != buffer.bytes_per_pixel()) return {};
  return texture_format(*layout);
}

// The screen format that shows the desktop's pixels unchanged; 32-bit where none does.
color_space desktop_format(Uint32 sdl) {
  if (sdl == SDL_PIXELFORMAT_ARGB8888) sdl = SDL_PIXELFORMAT_XRGB8888;
  if (sdl == SDL_PIXELFORMAT_BGRA8888) sdl = SDL_PIXELFORMAT_BGRX8888;
  for (const PixelLayout& layout : served_layouts()) {
    const TextureFormat t = texture_format(layout);
    if (!t.swap16 && t.sdl == sdl) return layout.format;
  }
  return B_RGB32;
}

clipping_rect intersect(clipping_rect a, clipping_rect b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

bool same_origin(clipping_rect a, clipping_rect b) { return a.left == b.left && a.top == b.top; }
bool same_size(clipping_rect a, clipping_rect b) {
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// X errors about a window that went away meanwhile are harmless: the window manager
// destroys its frame when the window is hidden while SDL may still ask about that frame.
// SDL's own handler would end the process with status 1 for them.
using XErrorHandler = int (*)(::Display*, XErrorEvent*);
XErrorHandler previous_x_handler = nullptr;

int on_x_error(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return previous_x_handler ? previous_x_handler(display, error) : 0;
}

// The few Xlib calls the display makes itself, from the X library SDL has loaded.
struct XCalls {
  XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
  XIOErrorHandler (*set_io_error_handler)(XIOErrorHandler) = nullptr;
  Atom (*intern_atom)(::Display*, const char*, Bool) = nullptr;
  int (*get_window_property)(::Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  Status (*send_event)(::Display*, Window, Bool, long, XEvent*) = nullptr;

  bool complete() const {
    return set_error_handler && set_io_error_handler && intern_atom && get_window_property && free && send_event;
  }
};

template <typename F>
void load(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
}

// Found where SDL runs on X11; the error handler is installed at once.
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

bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The application window the display shows: the topmost shown one.
const DisplayView::Window* shown_window(const DisplayView& view) {
  for (auto w = view.windows.rbegin(); w != view.windows.rend(); ++w) {
    if (w->shown) return &*w;
  }
  return nullptr;
}

class SdlDisplay : public Display {
 public:
  explicit SdlDisplay(Server& server) : fServer(server), fInput(server) {}

  // Starts the SDL thread and opens the video subsystem on it; fills in what the settings
  // leave open from the desktop.
  bool open(Settings& settings, std::string& error) {
    fThread = std::thread([this, &settings] { main(settings); });
    std::unique_lock<std::mutex> lock(fMutex);
    fCv.wait(lock, [&] { return fOpenState != OpenState::opening; });
    if (fOpenState == OpenState::failed) {
      lock.unlock();
      fThread.join();
      error = fError;
      return false;
    }
    fThread.detach();  // runs until the process ends; the display is never destroyed
    return true;
  }

  const char* name() const override { return "sdl"; }

  void start() override {
    std::lock_guard<std::mutex> lock(fMutex);
    fStarted = true;
    fCv.notify_all();
  }

  void rate_changed(int32 rate_hz) override { fRate.store(std::max<int32>(1, rate_hz)); }

  // The SDL thread reads the model itself; this wakes it. When no window is left to show
  // (a teardown, which may end the process next), it also waits until the thread has seen
  // that and stopped presenting, so that exit finds it outside the graphics libraries.
  void windows_changed() override {
    if (shown_window(fServer.display_view()) == nullptr) {
      wait_for_sync();
      return;
    }
    std::lock_guard<std::mutex> lock(fMutex);
    fWindowsChanged = true;
    fCv.notify_all();
  }

  void full_screen_changed(int32, bool) override { wait_for_sync(); }

  bool may_stall() const override { return true; }

  void park() override {
    std::unique_lock<std::mutex> lock(fMutex);
    fParkRequested = true;
    fCv.notify_all();
    fCv.wait_for(lock, kParkWait, [&] { return fParked; });
  }

  // Registered once the display is open, so it runs at exit after the server's handler has
  // asked the SDL thread to park, and before the libraries SDL loaded are torn down. If the
  // thread is still inside a long SDL call, tearing them down under it would crash: the
  // process ends here instead, with the status given to exit.
  static void end_unless_parked(int status, void* display) {
    SdlDisplay& self = *static_cast<SdlDisplay*>(display);
    {
      std::lock_guard<std::mutex> lock(self.fMutex);
      if (self.fParked && !self.fConnectionLost) return;
    }
    std::fflush(nullptr);
    _exit(status);
  }

 private:
  enum class OpenState { opening, open, failed };

  // The host window, and the application window `id` it shows.
  struct Host {
    int32 id = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // The uploaded area in tiles no larger than the renderer's largest texture.
    struct Piece {
      Tile tile;
      SDL_Texture* texture;
      SDL_Rect shown;  // the uploaded part, in the area's coordinates
    };
    std::vector<Piece> pieces;
    int max_texture_width = 0;  // 0: no limit
    int max_texture_height = 0;
    int texture_width = 0;
    int texture_height = 0;
    Uint32 texture_format = SDL_PIXELFORMAT_UNKNOWN;
    bool shown = false;
    bool minimised = false;  // nothing to present (a present might wait for good)
    bool full_screen = false;
    std::string title;
    clipping_rect frame = {};  // where the host window is, in screen coordinates
    Clock::time_point settle_until;
    Window x_window = 0;    // on X11
    bool destroyed = false;  // by the window system: nothing more is shown
    bool wm_state_changed = false;
    Clock::time_point mode_settled;  // the window manager has seen our last switch by then
  };

  void main(Settings& settings) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C ends the process as usual
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Only displays someone can see, and only those the environment names: SDL would
    // otherwise settle for its offscreen driver, and probing a Wayland display that is not
    // there prints a line of its own. SDL_VIDEODRIVER still chooses when it is set.
    const bool wayland = is_set("WAYLAND_DISPLAY");
    const bool x11 = is_set("DISPLAY");
    const std::string drivers = std::string(wayland ? "wayland," : "") + (x11 ? "x11," : "");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, (drivers + "KMSDRM").c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      fail(std::string("SDL: ") + SDL_GetError() +
           (wayland || x11 ? "" : "; DISPLAY and WAYLAND_DISPLAY are not set"));
      SDL_Quit();
      return;
    }
    watch_x11();
    SDL_StartTextInput();
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || SDL_GetDisplayBounds(0, &fDesktop) != 0) {
      fail(std::string("SDL: ") + SDL_GetError());
      SDL_Quit();
      return;
    }
    ScreenSettings& s = settings.screen;
    if (!settings.size_given) {
      s.width = fDesktop.w;
      s.height = fDesktop.h;
    }
    if (!settings.format_given) {
      s.format = desktop_format(mode.format);
      s.bits_per_pixel = 0;
    }
    if (!settings.rate_given) s.rate_hz = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    fRate.store(s.rate_hz);
    if (!create_host()) {
      fail(std::string("SDL cannot make a window: ") + SDL_GetError());
      SDL_Quit();
      return;
    }
    {
      std::unique_lock<std::mutex> lock(fMutex);
      fOpenState = OpenState::open;
      fCv.notify_all();
      fCv.wait(lock, [&] { return fStarted || fParkRequested; });
    }
    run();
  }

  void fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(fMutex);
    fError = why;
    fOpenState = OpenState::failed;
    fCv.notify_all();
  }

  void run() {
    // As on the clock, the first retrace comes a period after the start.
    Clock::time_point last = Clock::now();
    idle_until(last + std::chrono::nanoseconds(1000000000LL / fRate.load()));
    last = Clock::now();
    for (;;) {
      park_point();
      pump_events();
      const DisplayView view = sync();
      const DisplayView::Window* window = shown_window(view);
      const bool showing = upload(view, window);
      fServer.retrace();
      if (showing && !fHost.minimised && !fHost.destroyed) present();
      pace(last);
    }
  }

  // Asks the SDL thread to bring the host window up to date with the model as it is now,
  // and waits until it has.
  void wait_for_sync() {
    std::unique_lock<std::mutex> lock(fMutex);
    if (fParked) return;
    const uint64_t ticket = ++fRequested;
    fCv.notify_all();
    fCv.wait_for(lock, kSyncWait, [&] { return fDone >= ticket || fParked; });
  }

  // At exit: stop here, outside any SDL call, so that nothing of SDL runs while the
  // process is taken down.
  void park_point() {
    std::unique_lock<std::mutex> lock(fMutex);
    if (!fParkRequested) return;
    fParked = true;
    fCv.notify_all();
    fCv.wait(lock, [] { return false; });
  }

  // Brings the host window up to date with the model, and acknowledges the syncs asked
  // before the model was read.
  DisplayView sync() {
    uint64_t requested;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      requested = fRequested;
      fWindowsChanged = false;
    }
    DisplayView view = fServer.display_view();
    // The virtual screen lies centred on the desktop.
    fOriginX = fDesktop.x + (fDesktop.w - view.screen.width) / 2;
    fOriginY = fDesktop.y + (fDesktop.h - view.screen.height) / 2;
    sync_host(view);
    keep_mode();
    std::lock_guard<std::mutex> lock(fMutex);
    fDone = requested;
    fCv.notify_all();
    return view;
  }

  void sync_host(const DisplayView& view) {
    if (fHost.destroyed) return;
    const DisplayView::Window* window = shown_window(view);
    if (window == nullptr) {
      if (fHost.shown) SDL_HideWindow(fHost.window);
      fHost.shown = false;
      return;
    }
    if (fHost.id != window->id) {
      // Another window to show: it starts where the model has it.
      fHost.id = window->id;
      fHost.frame = {};
      fHost.shown = false;
    }
    if (fHost.title != window->title) {
      fHost.title = window->title;
      SDL_SetWindowTitle(fHost.window, fHost.title.c_str());
    }
    if (fHost.full_screen != window->full_screen) {
      switch_mode(window->full_screen, view.screen);
      if (!fHost.full_screen) place(window->frame);
    }
    if (!fHost.shown) {
      if (!fHost.full_screen) place(window->frame);
      SDL_ShowWindow(fHost.window);
      fHost.shown = true;
    }
    if (fHost.full_screen) return;
    const bool moved = !same_origin(fHost.frame, window->frame) || !same_size(fHost.frame, window->frame);
    if (moved && fMovesInFlight.load() == 0) place(window->frame);
    settle(window->frame);
  }

  // The host window and its renderer are made when the display opens, hidden: the
  // libraries they load are then in place before the exit handler that parks this thread
  // is registered, so their teardown at exit comes after it.
  bool create_host() {
    fHost.window =
        SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 64, SDL_WINDOW_HIDDEN);
    if (!fHost.window) return false;
    fHost.renderer = SDL_CreateRenderer(fHost.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!fHost.renderer) fHost.renderer = SDL_CreateRenderer(fHost.window, -1, 0);
    if (!fHost.renderer) return false;
    SDL_RendererInfo renderer;
    if (SDL_GetRendererInfo(fHost.renderer, &renderer) == 0) {
      fHost.max_texture_width = renderer.max_texture_width;
      fHost.max_texture_height = renderer.max_texture_height;
    }
    fHost.frame = {0, 0, 63, 63};
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (fX.complete() && SDL_GetWindowWMInfo(fHost.window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
      fXDisplay = wm.info.x11.display;
      fHost.x_window = wm.info.x11.window;
      fWmState = fX.intern_atom(fXDisplay, "_NET_WM_STATE", False);
      fWmFullScreen = fX.intern_atom(fXDisplay, "_NET_WM_STATE_FULLSCREEN", False);
    }
    return true;
  }

  // Full screen takes the desktop-sized mode and shows the whole virtual screen in it,
  // centred and scaled by a whole factor.
  void switch_mode(bool full_screen, const ScreenSettings& screen) {
    SDL_SetWindowFullscreen(fHost.window, full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    fHost.full_screen = full_screen;
    fHost.mode_settled = Clock::now() + kSettleTime;
    if (full_screen) {
      scale_to_screen(screen);
    } else {
      SDL_RenderSetLogicalSize(fHost.renderer, 0, 0);
      SDL_RenderSetIntegerScale(fHost.renderer, SDL_FALSE);
    }
  }

  void scale_to_screen(const ScreenSettings& screen) {
    SDL_RenderSetLogicalSize(fHost.renderer, screen.width, screen.height);
    SDL_RenderSetIntegerScale(fHost.renderer, SDL_TRUE);
  }

  // Puts the host window where the model has it, and lets the window manager settle.
  void place(clipping_rect frame) {
    if (!same_size(fHost.frame, frame)) {
      SDL_SetWindowSize(fHost.window, frame.right - frame.left + 1, frame.bottom - frame.top + 1);
    }
    SDL_SetWindowPosition(fHost.window, fOriginX + frame.left, fOriginY + frame.top);
    fHost.frame = frame;
    fHost.settle_until = Clock::now() + kSettleTime;
  }

  // While the window manager places the window (its first placement ignores the
  // decoration), the host is put back where the model has it. After that, where the host
  // is counts as a move by its user.
  void settle(clipping_rect frame) {
    if (fHost.settle_until == Clock::time_point{}) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(fHost.window, &x, &y);
    const bool in_place = x == fOriginX + frame.left && y == fOriginY + frame.top;
    if (Clock::now() < fHost.settle_until) {
      if (!in_place) SDL_SetWindowPosition(fHost.window, fOriginX + frame.left, fOriginY + frame.top);
      return;
    }
    fHost.settle_until = {};
    if (!in_place) host_moved(x, y);
  }

  void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(fHost.window)) {
        window_event(event.window);
      } else if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        x11_event(event.syswm.msg->msg.x11.event);
      } else if (fHost.shown) {
        fInput.handle(event, {fHost.id, fHost.frame, fHost.full_screen});
      }
    }
    fInput.flush();
  }

  // What SDL does not report: the window destroyed by the window system (treated as its
  // user's close request), and the window manager changing the full-screen state itself.
  void x11_event(const XEvent& event) {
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
  void keep_mode() {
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

  bool wm_full_screen() {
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
  void watch_x11() {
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
  static int connection_lost(::Display*) {
    SdlDisplay& self = *sConnectionOwner;
    self.close_requested();
    std::unique_lock<std::mutex> lock(self.fMutex);
    self.fConnectionLost = true;
    self.fParked = true;
    self.fCv.notify_all();
    self.fCv.wait(lock, [] { return false; });
    return 0;
  }

  void window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
      case SDL_WINDOWEVENT_CLOSE:
        close_requested();
        break;
      case SDL_WINDOWEVENT_MOVED:
        host_moved(event.data1, event.data2);
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        fHost.minimised = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
        if (fHost.shown) fInput.activated({fHost.id, fHost.frame, fHost.full_screen},
                                          event.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_EXPOSED:
        fHost.minimised = false;
        break;
      default:
        break;
    }
  }

  void close_requested() {
    if (auto core = fServer.find(fHost.id)) fServer.post(*core, std::make_unique<BMessage>(B_QUIT_REQUESTED));
  }

  // The user moved the host window: the server moves the application window later, on its
  // own thread, unless it is full screen by then.
  void host_moved(int x, int y) {
    if (!fHost.shown || fHost.full_screen || fHost.settle_until != Clock::time_point{}) return;
    const int32 left = x - fOriginX;
    const int32 top = y - fOriginY;
    if (left == fHost.frame.left && top == fHost.frame.top) return;
    fHost.frame = {left, top, left + fHost.frame.right - fHost.frame.left,
                   top + fHost.frame.bottom - fHost.frame.top};
    const int32 id = fHost.id;
    Server& server = fServer;
    std::atomic<int>& in_flight = fMovesInFlight;
    ++in_flight;
    server.post_task([&server, &in_flight, id, left, top] {
      if (auto core = server.find(id); core && !server.full_screen_of(*core)) server.move(*core, left, top);
      --in_flight;
    });
  }

  // Uploads what the host window shows; false when no window is shown.
  bool upload(const DisplayView& view, const DisplayView::Window* window) {
    if (window == nullptr || !fHost.shown || fHost.id != window->id || !view.buffer) return false;
    const FrameBuffer& buffer = *view.buffer;
    const clipping_rect screen = {0, 0, buffer.width() - 1, buffer.height() - 1};
    const clipping_rect area = fHost.full_screen ? screen : window->frame;
    const TextureFormat format = texture_format(buffer);
    for (Host::Piece& p : fHost.pieces) p.shown = {};
    if (format.sdl == SDL_PIXELFORMAT_UNKNOWN || !textures_for(area, format.sdl)) return true;
    const clipping_rect part = intersect(area, screen);
    if (part.left > part.right || part.top > part.bottom) return true;
    const SDL_Rect picture = {part.left - area.left, part.top - area.top, part.right - part.left + 1,
                              part.bottom - part.top + 1};
    for (Host::Piece& p : fHost.pieces) {
      const SDL_Rect tile = {p.tile.x, p.tile.y, p.tile.width, p.tile.height};
      if (!SDL_IntersectRect(&picture, &tile, &p.shown)) continue;
      const SDL_Rect in_tile = {p.shown.x - tile.x, p.shown.y - tile.y, p.shown.w, p.shown.h};
      upload(p.texture, in_tile, buffer, area.left + p.shown.x, area.top + p.shown.y, format.swap16);
    }
    return true;
  }

  // One rectangle of the frame buffer, from (left, top), into a part of a texture. A 16-bit
  // layout in the byte order the host's words do not have gets each pixel's two bytes
  // exchanged on the way.
  void upload(SDL_Texture* texture, const SDL_Rect& in_tile, const FrameBuffer& buffer, int32 left,
              int32 top, bool swap16) {
    if (!swap16) {
      SDL_UpdateTexture(texture, &in_tile, buffer.pixel(left, top), buffer.bytes_per_row());
      return;
    }
    const size_t width = size_t(in_tile.w) * 2;
    fStaging.resize(width * size_t(in_tile.h));
    for (int32 y = 0; y < in_tile.h; ++y) {
      const uint8* in = buffer.pixel(left, top + y);
      uint8* out = &fStaging[size_t(y) * width];
      for (size_t i = 0; i < width; i += 2) {
        out[i] = in[i + 1];
        out[i + 1] = in[i];
      }
    }
    SDL_UpdateTexture(texture, &in_tile, fStaging.data(), int(width));
  }

  bool textures_for(clipping_rect area, Uint32 format) {
    const int w = area.right - area.left + 1;
    const int h = area.bottom - area.top + 1;
    if (!fHost.pieces.empty() && fHost.texture_width == w && fHost.texture_height == h &&
        fHost.texture_format == format) {
      return true;
    }
    destroy_textures();
    fHost.texture_width = w;
    fHost.texture_height = h;
    fHost.texture_format = format;
    for (const Tile& tile : tiles_for(w, h, fHost.max_texture_width, fHost.max_texture_height)) {
      SDL_Texture* texture =
          SDL_CreateTexture(fHost.renderer, format, SDL_TEXTUREACCESS_STREAMING, tile.width, tile.height);
      if (texture == nullptr) {
        destroy_textures();
        return false;
      }
      fHost.pieces.push_back({tile, texture, {}});
    }
    return true;
  }

  void destroy_textures() {
    for (const Host::Piece& p : fHost.pieces) SDL_DestroyTexture(p.texture);
    fHost.pieces.clear();
  }

  // Around the picture (outside the screen, or around the screen in full screen): black.
  void present() {
    SDL_SetRenderDrawColor(fHost.renderer, 0, 0, 0, 255);
    SDL_RenderClear(fHost.renderer);
    for (const Host::Piece& p : fHost.pieces) {
      if (p.shown.w <= 0 || p.shown.h <= 0) continue;
      const SDL_Rect in_tile = {p.shown.x - p.tile.x, p.shown.y - p.tile.y, p.shown.w, p.shown.h};
      SDL_RenderCopy(fHost.renderer, p.texture, &in_tile, &p.shown);
    }
    SDL_RenderPresent(fHost.renderer);
  }

  // A present that came back well within a period did not wait for a retrace: the clock
  // stands in, keeping a steady cadence.
  void pace(Clock::time_point& last) {
    const auto period = std::chrono::nanoseconds(1000000000LL / fRate.load());
    const Clock::time_point next = last + period;
    Clock::time_point now = Clock::now();
    if (now < next - period / 4) {
      idle_until(next);
      now = Clock::now();
      last = now < next + period ? next : now;  // fell far behind: restart the cadence
      return;
    }
    last = now;
  }

  // Waits for the clock; a sync asked meanwhile is done at once.
  void idle_until(Clock::time_point deadline) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(fMutex);
        fCv.wait_until(lock, deadline,
                       [&] { return fParkRequested || fRequested > fDone || fWindowsChanged; });
      }
      park_point();
      if (Clock::now() >= deadline) return;
      sync();
    }
  }

  Server& fServer;
  std::thread fThread;
  std::atomic<int32> fRate{60};
  std::atomic<int> fMovesInFlight{0};

  // Owned by the SDL thread.
  XCalls fX;
  ::Display* fXDisplay = nullptr;
  Atom fWmState = 0;
  Atom fWmFullScreen = 0;
  SDL_Rect fDesktop = {};
  int32 fOriginX = 0;  // the virtual screen's origin on the desktop
  int32 fOriginY = 0;
  Host fHost;
  std::vector<uint8> fStaging;  // the converted part of the frame buffer, when one is needed
  SdlInput fInput;  // keys and the mouse, to the window the host shows

  // Shared with the threads that ask the SDL thread, guarded by fMutex.
  std::mutex fMutex;
  std::condition_variable fCv;
  OpenState fOpenState = OpenState::opening;
  std::string fError;
  bool fStarted = false;
  bool fWindowsChanged = false;
  uint64_t fRequested = 0;  // syncs asked
  uint64_t fDone = 0;       // syncs done
  bool fParkRequested = false;
  bool fParked = false;
  bool fConnectionLost = false;

  static SdlDisplay* sConnectionOwner;  // the display whose X connection the handler watches
};

SdlDisplay* SdlDisplay::sConnectionOwner = nullptr;

}  // namespace

bool sdl_display_available() { return true; }

std::unique_ptr<Display> make_sdl_display(Server& server, Settings& settings, std::string& error) {
  auto display = std::make_unique<SdlDisplay>(server);
  if (!display->open(settings, error)) return nullptr;
  on_exit(SdlDisplay::end_unless_parked, display.get());
  return display;
}

}  // namespace standin
