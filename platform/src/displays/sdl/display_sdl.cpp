// The sdl display's owner thread: opening SDL and the desktop's mode, the loop of upload,
// retrace and present with its pace, the syncs other threads ask for, and parking at exit.
// The table's entry for the sdl display.
#include "displays/sdl/display_sdl.h"

#include "server/server_threads.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace standin {

namespace {

bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Whether the compositor's socket that WAYLAND_DISPLAY names is there: connecting to one
// that is not makes the Wayland library print a line of its own.
bool wayland_socket_exists() {
  std::string path = std::getenv("WAYLAND_DISPLAY");
  if (path[0] != '/') {
    if (!is_set("XDG_RUNTIME_DIR"))
      return false;
    path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + path;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// What is wrong with the X server DISPLAY names; empty when it answers. A server that
// answers without the screen named after the point is told apart from no server.
std::string x_server_fault() {
  const std::string name = std::getenv("DISPLAY");
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  if (x11 == nullptr)
    return "libX11 cannot be loaded";
  auto open = reinterpret_cast<::Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto close = reinterpret_cast<int (*)(::Display*)>(dlsym(x11, "XCloseDisplay"));
  auto screens = reinterpret_cast<int (*)(::Display*)>(dlsym(x11, "XScreenCount"));
  if (!open || !close || !screens)
    return "libX11 lacks XOpenDisplay";
  if (::Display* display = open(name.c_str())) {
    close(display);
    return "";
  }
  const size_t colon = name.rfind(':');
  const size_t point = name.find('.', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || point == std::string::npos)
    return "no X server answered";
  ::Display* display = open(name.substr(0, point).c_str());
  if (display == nullptr)
    return "no X server answered";
  const int count = screens(display);
  close(display);
  return "the X server at " + name.substr(0, point) + " has no screen " + name.substr(point + 1) +
         (count == 1 ? ", only screen 0" : ", only screens 0 to " + std::to_string(count - 1));
}

// Why no display opened, naming what was tried: each display the environment names, or
// that none is named.
std::string why_none_opened(bool wayland_named, bool wayland_tried, bool x11_named) {
  std::string why;
  const auto add = [&](const std::string& part) { why += (why.empty() ? "" : "; ") + part; };
  if (wayland_named && !wayland_tried) {
    add("WAYLAND_DISPLAY=" + std::string(std::getenv("WAYLAND_DISPLAY")) +
        ": no Wayland compositor is there");
  }
  if (x11_named) {
    if (const std::string fault = x_server_fault(); !fault.empty())
      add("DISPLAY=" + std::string(std::getenv("DISPLAY")) + ": " + fault);
  }
  if (why.empty())
    add(std::string("SDL: ") + SDL_GetError());
  if (!wayland_named && !x11_named)
    add("DISPLAY and WAYLAND_DISPLAY are not set");
  return why;
}

}  // namespace

const DisplayView::Window* shown_window(const DisplayView& view) {
  for (auto w = view.windows.rbegin(); w != view.windows.rend(); ++w) {
    if (w->shown)
      return &*w;
  }
  return nullptr;
}

// Starts the SDL thread and opens the video subsystem on it; fills in what the settings
// leave open from the desktop.
bool SdlDisplay::open(Settings& settings, std::string& error) {
  fThread = start_thread([this, &settings] { main(settings); });
  std::unique_lock<std::mutex> lock(fMutex);
  // A thread stopped by a fault in the graphics driver can tell nobody: it is looked for.
  while (!fCv.wait_for(lock, std::chrono::milliseconds(20),
                       [&] { return fOpenState != OpenState::opening; })) {
    if (!sFaulted.load())
      continue;
    sConnectionLost.store(true);
    fConnectionLost = true;
    fParked = true;
    fError = kConnectionLost;
    fOpenState = OpenState::failed;
  }
  if (fOpenState == OpenState::failed) {
    error = fError;
    const bool stopped = fConnectionLost;
    lock.unlock();
    if (stopped)
      fThread.detach();
    else
      fThread.join();
    return false;
  }
  fThread.detach();  // runs until the process ends; the display is never destroyed
  return true;
}

void SdlDisplay::start() {
  std::lock_guard<std::mutex> lock(fMutex);
  fStarted = true;
  fCv.notify_all();
}

// The SDL thread reads the model itself; this wakes it. When no window is left to show
// (a teardown, which may end the process next), it also waits until the thread has seen
// that and stopped presenting, so that exit finds it outside the graphics libraries.
void SdlDisplay::windows_changed() {
  if (shown_window(fServer.display_view()) == nullptr) {
    wait_for_sync();
    return;
  }
  std::lock_guard<std::mutex> lock(fMutex);
  fWindowsChanged = true;
  fCv.notify_all();
}

void SdlDisplay::park() {
  std::unique_lock<std::mutex> lock(fMutex);
  fParkRequested = true;
  fCv.notify_all();
  fCv.wait_for(lock, kParkWait, [&] { return fParked; });
}

// Registered once the display is open, so it runs at exit after the server's handler has
// asked the SDL thread to park, and before the libraries SDL loaded are torn down. If the
// thread is still inside a long SDL call, tearing them down under it would crash: the
// process ends here instead, with the status given to exit.
void SdlDisplay::end_unless_parked(int status, void* display) {
  SdlDisplay& self = *static_cast<SdlDisplay*>(display);
  {
    std::lock_guard<std::mutex> lock(self.fMutex);
    if (self.fParked && !self.fConnectionLost)
      return;
  }
  std::fflush(nullptr);
  _exit(status);
}

void SdlDisplay::main(Settings& settings) {
  // This thread started with SIGPIPE blocked: when the window system kills this client, a
  // write to the closed connection fails instead of ending the process, and Xlib calls
  // connection_lost. Every thread that talks to the display is this one or one it starts.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C ends the process as usual
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Only displays someone can see, and only those the environment names: SDL would
  // otherwise settle for its offscreen driver, and probing a Wayland display that is not
  // there prints a line of its own. SDL_VIDEODRIVER still chooses when it is set.
  const bool wayland_named = is_set("WAYLAND_DISPLAY");
  const bool wayland = wayland_named && wayland_socket_exists();
  const bool x11 = is_set("DISPLAY");
  const std::string drivers = std::string(wayland ? "wayland," : "") + (x11 ? "x11," : "");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, (drivers + "KMSDRM").c_str());
  if (x11)
    watch_connection();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fail(why_none_opened(wayland_named, wayland, x11));
    SDL_Quit();
    return;
  }
  // Known only now that a host display answered: a setting naming the rate or the retrace
  // would have the screen report a rate its frames do not come at.
  if (!settings.timing_item.empty()) {
    settings.refused = "ZELVO_SCREEN: " + quoted(settings.timing_item) +
                       " is not taken by the sdl display, whose rate and retrace are the host's";
    fail(settings.refused);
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
  if (!settings.rate_given)
    s.rate_hz = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  fRate.store(s.rate_hz);
  if (!create_host()) {
    fail(std::string("SDL cannot make a window: ") + SDL_GetError());
    SDL_Quit();
    return;
  }
  SDL_RendererInfo renderer;
  fDescription =
      std::string("sdl (SDL video driver ") + SDL_GetCurrentVideoDriver() + ", renderer " +
      (SDL_GetRendererInfo(fHost.renderer, &renderer) == 0 ? renderer.name : "unknown") + ")";
  {
    std::unique_lock<std::mutex> lock(fMutex);
    fOpenState = OpenState::open;
    fCv.notify_all();
    fCv.wait(lock, [&] { return fStarted || fParkRequested; });
  }
  run();
}

void SdlDisplay::fail(const std::string& why) {
  std::lock_guard<std::mutex> lock(fMutex);
  fError = why;
  fOpenState = OpenState::failed;
  fCv.notify_all();
}

void SdlDisplay::run() {
  // As on the clock, the first retrace comes a period after the start.
  Clock::time_point last = Clock::now();
  idle_until(last + period());
  last = Clock::now();
  for (;;) {
    park_point();
    pump_events();
    const DisplayView view = sync();
    const DisplayView::Window* window = shown_window(view);
    // A host window destroyed from outside takes no more drawing, from the first request
    // that failed on it: the graphics driver would work on a drawable that is gone.
    const bool showing = !fHost.destroyed && !host_window_failed() && upload(view, window);
    fServer.retrace().signal();
    if (showing && !fHost.minimised)
      present();
    pace(last);
  }
}

// Asks the SDL thread to bring the host window up to date with the model as it is now,
// and waits until it has.
void SdlDisplay::wait_for_sync() {
  std::unique_lock<std::mutex> lock(fMutex);
  if (fParked)
    return;
  const uint64_t ticket = ++fRequested;
  fCv.notify_all();
  fCv.wait_for(lock, kSyncWait, [&] { return fDone >= ticket || fParked; });
}

// At exit: stop here, outside any SDL call, so that nothing of SDL runs while the
// process is taken down.
void SdlDisplay::park_point() {
  std::unique_lock<std::mutex> lock(fMutex);
  if (!fParkRequested)
    return;
  fParked = true;
  fCv.notify_all();
  fCv.wait(lock, [] { return false; });
}

// Brings the host window up to date with the model, and acknowledges the syncs asked
// before the model was read.
DisplayView SdlDisplay::sync() {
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

// A present that came back well within a period did not wait for a retrace: the clock
// stands in, keeping a steady cadence.
void SdlDisplay::pace(Clock::time_point& last) {
  const auto period = this->period();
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
void SdlDisplay::idle_until(Clock::time_point deadline) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(fMutex);
      fCv.wait_until(lock, deadline,
                     [&] { return fParkRequested || fRequested > fDone || fWindowsChanged; });
    }
    park_point();
    if (Clock::now() >= deadline)
      return;
    sync();
  }
}

const DisplayEntry kSdlDisplay = {
    "sdl", true,
    [](std::string& why) {
      if (!SdlDisplay::sConnectionLost.load())
        return true;
      why = SdlDisplay::kConnectionLost;
      return false;
    },
    [](Server& server, Settings& settings, std::string& error) -> std::unique_ptr<Display> {
      auto display = std::make_unique<SdlDisplay>(server);
      if (!display->open(settings, error)) {
        // Its thread stays inside Xlib, holding the connection's lock, which the X
        // libraries' own teardown at exit would wait for: the process ends before it.
        if (display->stopped_for_good())
          on_exit(SdlDisplay::end_unless_parked, display.release());
        return nullptr;
      }
      on_exit(SdlDisplay::end_unless_parked, display.get());
      return display;
    }};

}  // namespace standin
