// The server's opening: the settings, the display chosen from the table of displays, the
// screen and its buffers; and changes of the screen.
#include "server/server.h"

#include "server/server_pixel_layouts.h"
#include "server/server_timing.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace standin {

namespace {

// Zero stands for the format's default depth. Both connect() and configure_screen() store the
// resolved value, so a later request with 0 and one naming that default compare equal and keep the
// buffer.
uint32 normalized_bits(const ScreenSettings& s) {
  return s.bits_per_pixel ? s.bits_per_pixel : default_bits_per_pixel(s.format);
}

// The screen's buffers; false when there is not enough memory for them.
bool allocate_screen(const ScreenSettings& s, Buffers& buffers) {
  try {
    buffers.replace(s);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

clipping_rect screen_rect(const ScreenSettings& s) {
  // Edges are inclusive: a 640x480 screen gives {0, 0, 639, 479}.
  return {0, 0, s.width - 1, s.height - 1};
}

void say(const std::string& line) {
  std::fprintf(stderr, "zelvo: %s\n", line.c_str());
}

Server& Server::get() {
  // Initialising a function-local static is thread-safe, so concurrent first calls get the same
  // object.
  static Server* server = new Server;  // never destroyed: its threads may outlive main
  return *server;
}

Server::Server() = default;

status_t Server::connect() {
  std::lock_guard<std::mutex> once(fConnectLock);
  if (fOpen.load())
    return B_OK;

  Settings settings;
  std::string error;
  if (!read_settings(settings, error)) {
    say(error);
    return B_ERROR;
  }
  if (settings.hook_deadline_us >= 0)
    fHandshake.set_deadline(settings.hook_deadline_us);
  {
    // A test's screen: headless, whatever the environment says about the screen.
    std::lock_guard<std::mutex> lock(fScreenLock);
    if (fScreenConfigured) {
      settings.screen = fScreen;
      settings.display = kHeadlessDisplay.name;
    }
  }

  std::unique_ptr<Display> display = open_display(*this, settings, error);
  if (!display) {
    say(error);
    return B_ERROR;
  }

  settings.screen.bits_per_pixel = normalized_bits(settings.screen);
  settings.screen.stepped = settings.screen.stepped && display->steps();
  if (!allocate_screen(settings.screen, fBuffers)) {
    const ScreenSettings& s = settings.screen;
    error = "not enough memory for a " + std::to_string(s.width) + "x" + std::to_string(s.height) +
            " screen of " + std::to_string(s.bits_per_pixel) + " bits per pixel";
    say(error);
    // The display's own thread may run already: it is parked, and the display is never
    // destroyed.
    display->park();
    display.release();
    return B_NO_MEMORY;
  }
  {
    std::lock_guard<std::mutex> lock(fScreenLock);
    fScreen = settings.screen;
    publish_screen_locked();
  }
  fBuffers.restack(fWindows.stacking().owned, {}, true);
  if (settings.verbose)
    say("display " + display->description());
  fRetrace.set_requests(settings.quit_after, settings.snapshot);
  fDisplay.store(display.release(), std::memory_order_release);  // never destroyed
  fMessages.start_tasks();
  std::atexit([] { Server::get().display()->park(); });
  fOpen.store(true, std::memory_order_release);
  this->display()->start();
  return B_OK;
}

std::string Server::display_name() const {
  const Display* open = display();
  return open != nullptr ? open->name() : "";
}

void Server::publish_screen_locked() {
  const ScreenSettings& s = fScreen;
  fScreenWidth.store(s.width, std::memory_order_release);
  fScreenHeight.store(s.height, std::memory_order_release);
  fScreenFormat.store(s.format, std::memory_order_release);
  fWindowMode.store(s.window_mode, std::memory_order_release);
  fScreenRate.store(s.rate_hz, std::memory_order_release);
  fRetraceSupported.store(s.retrace, std::memory_order_release);
  fSoftwareCursor.store(s.software_cursor, std::memory_order_release);
  fDirect.store(s.direct, std::memory_order_release);
  fTiming = timing_for(s.width, s.height, s.rate_hz);
}

ScreenSettings Server::screen() const {
  std::lock_guard<std::mutex> lock(fScreenLock);
  return fScreen;
}

clipping_rect Server::screen_frame() const {
  std::lock_guard<std::mutex> lock(fScreenLock);
  return screen_rect(fScreen);
}

display_timing Server::timing() const {
  std::lock_guard<std::mutex> lock(fScreenLock);
  return fTiming;
}

void Server::configure_screen(const ScreenSettings& requested) {
  ScreenSettings s = requested;
  s.bits_per_pixel = normalized_bits(s);
  if (!connected()) {
    std::lock_guard<std::mutex> lock(fScreenLock);
    fScreen = s;
    fScreenConfigured = true;
    publish_screen_locked();
    return;
  }
  const auto change = fHandshake.begin_change();
  s.stepped = s.stepped && display()->steps();
  // Only a change replaces the screen, so the old one stays as read here.
  const ScreenSettings old = screen();
  const bool replace = old.width != s.width || old.height != s.height || old.format != s.format ||
                       old.bits_per_pixel != s.bits_per_pixel;
  // Everything the new screen needs is made before anything is replaced, so a failed
  // allocation leaves the old screen whole.
  if (replace)
    fBuffers.replace(s);
  {
    std::lock_guard<std::mutex> lock(fScreenLock);
    fScreen = s;
    publish_screen_locked();
  }
  if (replace)
    fPointer.screen_changed(s.width, s.height);
  if (old.stepped != s.stepped)
    display()->set_stepped(s.stepped);
  if (old.rate_hz != s.rate_hz)
    display()->rate_changed(s.rate_hz);
  fHandshake.commit(replace);
}

void Server::set_gone() {
  if (fGone.exchange(true, std::memory_order_acq_rel))
    return;
  fDrawing.server_gone();
  fRetrace.server_gone();
  fHandshake.server_gone();
}

bool Server::turn_due() const {
  return fDrawing.pending() || fPointer.due();
}

void Server::paint_turn() {
  fDrawing.draw_pending();
  fPointer.paint();
}

DisplayView Server::display_view() const {
  DisplayView view;
  view.screen = screen();
  view.buffer = fBuffers.frame_buffer();
  view.windows = fWindows.display_windows();
  return view;
}

}  // namespace standin
