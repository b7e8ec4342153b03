// The interface the server drives its displays through, and the table of displays: a display
// shows the virtual screen and provides its vertical retrace.
//
// What every display does, besides the calls below:
// - At each retrace, in this order: Retrace::turn() (the server draws its bitmap requests and
//   its cursor into the frame buffer), then read the frame buffer (DisplayView::buffer), then
//   Retrace::signal(). A display that does not read the frame buffer calls signal() alone,
//   which takes the turn itself. The turn may wait a few periods for a direct window's frame
//   to end (Retrace::turn).
// - Moves of the host's mouse over the screen go to Pointer::move_to (screen coordinates,
//   the buttons held, the modifiers), which sends B_MOUSE_MOVED to the windows; buttons and
//   the wheel are posted to the window under the pointer as messages (server_input.h).
// - The host's own pointer shows over the screen only where Pointer::cursor_shown() holds and
//   the screen has no software cursor (Server::software_cursor(): the server's cursor is in
//   the frame buffer then).
// - An 8-bit screen (B_CMAP8, B_GRAY8) has no texture format of its own: the display shows
//   each pixel as decode_pixel (server_pixel_layouts.h) gives it, the palette entry of
//   screen_color_map() for B_CMAP8, the grey for B_GRAY8.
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
  // The display as the line of ZELVO_VERBOSE=1 names it: its name, and how it reaches the
  // host where it has one.
  virtual std::string description() const { return name(); }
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
  // Whether this build can open the display; false with the reason otherwise.
  bool (*available)(std::string& why);
  // Opens the display. Where settings leave the screen's size or format open, the display
  // fills them in. Returns null with the reason on failure; a display that could open but
  // does not take a setting also sets settings.refused.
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
