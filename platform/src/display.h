// A display shows the virtual screen and provides its vertical retrace.
#pragma once

#include "settings.h"

#include <memory>
#include <string>

namespace standin {

class Server;

class Display {
 public:
  virtual ~Display() = default;

  virtual const char* name() const = 0;
  // Starts the retrace source: from now on the display calls Server::retrace() at each
  // retrace, after it has read the frame buffer for that retrace.
  virtual void start() = 0;
  // The screen's rate changed.
  virtual void rate_changed(int32 /*rate_hz*/) {}
  // A window of the application was shown, hidden, moved or destroyed, or the screen changed.
  // Called by the thread making the change, which may hold the server's change lock: the
  // display must not wait for anything that waits for that lock.
  virtual void windows_changed() {}
  // A window is switching mode; returns once the display has done its part of the switch.
  virtual void full_screen_changed(int32 /*window*/, bool /*full_screen*/) {}
  // Whether a retrace may not come for a while (a real display stops presenting when its
  // window is minimised): WaitForRetrace then waits at most about two refresh periods.
  virtual bool may_stall() const { return false; }
  // Called once at process exit: stop touching the display, within a bounded time.
  virtual void park() {}
};

std::unique_ptr<Display> make_headless_display(Server& server, int32 rate_hz);

// Opens the real display. Where settings leave the screen's size or format open, the
// display fills them in from the desktop. Returns null with the reason on failure.
std::unique_ptr<Display> make_sdl_display(Server& server, Settings& settings, std::string& error);
bool sdl_display_available();

}  // namespace standin
