// The interface the server drives its displays through, and the table of displays: a display
// shows the virtual screen and provides its vertical retrace.
#pragma once

#include "server/server_frame_buffer.h"
#include "server/server_settings.h"

#include <InterfaceDefs.h>
#include <Rect.h>

#include <memory>
#include <string>
#include <vector>

namespace standin {

class Server;

// What a display reads to show a retrace.
struct DisplayView {
  ScreenSettings screen;
  std::shared_ptr<FrameBuffer> buffer;
  struct Window {
    int32 id;
    std::string title;
    clipping_rect frame;
    bool shown;
    bool full_screen;
    window_look look;  // B_NO_BORDER_WINDOW_LOOK: the display draws no border or tab
    window_feel feel;  // B_FLOATING_ALL_WINDOW_FEEL: kept above every other window
  };
  std::vector<Window> windows;  // application windows, bottom to top
};

class Display {
 public:
  virtual ~Display() = default;

  virtual const char* name() const = 0;
  // Starts the retrace source: from now on the display signals each retrace to the server's
  // Retrace, after it has read the frame buffer for that retrace.
  virtual void start() = 0;
  // The screen's rate changed.
  virtual void rate_changed(double /*rate_hz*/) {}
  // Whether the display has a stepped mode (ScreenSettings::stepped); then set_stepped
  // enters and leaves it, and step gives n retraces in it (false when not stepped).
  virtual bool steps() const { return false; }
  virtual void set_stepped(bool /*stepped*/) {}
  virtual bool step(uint32 /*n*/) { return false; }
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

  // The margins (left, top, right, bottom) a titled window's border and tab add around its
  // content; where the display does not know them, the platform's own look. Any thread may
  // ask: it must not wait.
  static constexpr clipping_rect kDecoration = {5, 27, 5, 5};
  virtual clipping_rect decoration() const { return kDecoration; }
};

// One kind of display, as an entry of the table of displays.
struct DisplayEntry {
  const char* name;  // as ZELVO_DISPLAY names it
  bool automatic;    // tried when ZELVO_DISPLAY names no display
  bool own_timing;   // its rate and retrace are the host's: NNhz and no-retrace are refused
  // Whether this build can open the display; false with the reason otherwise.
  bool (*available)(std::string& why);
  // Opens the display. Where settings leave the screen's size or format open, the display
  // fills them in. Returns null with the reason on failure.
  std::unique_ptr<Display> (*create)(Server& server, Settings& settings, std::string& error);
};

// Each display's entry, defined in its own file.
extern const DisplayEntry kHeadlessDisplay;
extern const DisplayEntry kSdlDisplay;

// The entry of that name; null when there is none.
const DisplayEntry* find_display(const std::string& name);
// The names of the displays, as a list for a message: "a, b or c".
std::string display_names();
// Opens the display the settings name, or the first automatic one that opens. On failure
// returns null with the one line that says why.
std::unique_ptr<Display> open_display(Server& server, Settings& settings, std::string& error);

}  // namespace standin
