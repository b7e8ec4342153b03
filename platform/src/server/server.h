// The in-process display server behind the kits: the one object that opens the display and
// holds the screen, and the classes that hold the rest, each with its own lock. At the centre
// the Handshake (one change at a time, its notices to the direct windows, the screen
// queries); beside it WindowList (windows, covers, stacking), Buffers (the back buffer, the
// frame buffer and the cursor in it), Drawing (the views' bitmap requests), Pointer (the
// pointer and the cursor's state), Messages (queues, message threads, tasks) and Retrace
// (the retrace and the server's turn at it, quit and snapshot).
//
// Locks, in the order they may be taken:
//   a window's looper lock   held while a message is handled, and by Hide, Quit and destruction
//   Handshake's change lock  one change at a time; held while its notices are delivered
//   Retrace's                the retrace count; held through the server's turn and while a
//                            snapshot is read
//   Drawing's                the bitmap requests; held while the turn draws them
//   WindowList's             the windows and what the server keeps of each
//   Buffers'                 the back and front buffers, the cursor, each owner's part
//   the screen's             the screen's settings and timing
//   leaves: Pointer's, a window's queue lock, its connection lock (then the count of hooks
//   waited for), the tasks' lock, the event log's
// No hook runs on a thread that holds any of the server's own locks.
#pragma once

#include "server/server_buffers.h"
#include "server/server_display.h"
#include "server/server_drawing.h"
#include "server/server_event_log.h"
#include "server/server_handshake.h"
#include "server/server_messages.h"
#include "server/server_pointer.h"
#include "server/server_retrace.h"
#include "server/server_window_list.h"

#include <Accelerant.h>
#include <standin/Control.h>

#include <atomic>
#include <mutex>
#include <string>

namespace standin {

// The whole screen of `settings`.
clipping_rect screen_rect(const ScreenSettings& settings);
// One line on stderr, after "zelvo: " as the library's own lines.
void say(const std::string& line);

class Server {
 public:
  // The one server of the process; never destroyed, so its threads may run through exit.
  static Server& get();

  // Opens the display (once); on failure prints one line on stderr and returns B_ERROR.
  status_t connect();
  bool connected() const { return fOpen.load(std::memory_order_acquire); }
  std::string display_name() const;
  // The display, once open; never destroyed.
  Display* display() const { return fDisplay.load(std::memory_order_acquire); }

  // Screen, readable without any lock.
  int32 screen_width() const { return fScreenWidth.load(std::memory_order_acquire); }
  int32 screen_height() const { return fScreenHeight.load(std::memory_order_acquire); }
  color_space screen_format() const { return fScreenFormat.load(std::memory_order_acquire); }
  bool window_mode_supported() const { return fWindowMode.load(std::memory_order_acquire); }
  bool retrace_supported() const { return fRetraceSupported.load(std::memory_order_acquire); }
  double screen_rate() const { return fScreenRate.load(std::memory_order_acquire); }
  bool software_cursor() const { return fSoftwareCursor.load(std::memory_order_acquire); }
  // Whether the server has a frame buffer to give to direct windows ("no-direct": not).
  bool direct_supported() const { return fDirect.load(std::memory_order_acquire); }
  // The screen as a whole, under its lock.
  void configure_screen(const ScreenSettings& settings);
  ScreenSettings screen() const;
  clipping_rect screen_frame() const;
  display_timing timing() const;
  // What a display reads at a retrace.
  DisplayView display_view() const;

  // The display was lost (its connection, or its window destroyed by the host): the server
  // answers no more, so every wait of the kits on it ends (Sync at once, WaitForRetrace with
  // B_ERROR, the screen's queries from what is known) and drawing requests are dropped.
  void set_gone();
  bool gone() const { return fGone.load(std::memory_order_acquire); }

  // The server's turn at a retrace (Retrace::turn): whether it has anything to draw, and
  // drawing it: the views' bitmap requests, then the cursor.
  bool turn_due() const;
  void paint_turn();

  Handshake& handshake() { return fHandshake; }
  WindowList& windows() { return fWindows; }
  Buffers& buffers() { return fBuffers; }
  Drawing& drawing() { return fDrawing; }
  Pointer& pointer() { return fPointer; }
  Messages& messages() { return fMessages; }
  Retrace& retrace() { return fRetrace; }
  EventLog& log() { return fLog; }

 private:
  Server();

  void publish_screen_locked();

  std::atomic<bool> fOpen{false};
  std::atomic<Display*> fDisplay{nullptr};
  std::atomic<int32> fScreenWidth{0};
  std::atomic<int32> fScreenHeight{0};
  std::atomic<color_space> fScreenFormat{B_NO_COLOR_SPACE};
  std::atomic<bool> fWindowMode{true};
  std::atomic<double> fScreenRate{60};
  std::atomic<bool> fRetraceSupported{true};
  std::atomic<bool> fSoftwareCursor{false};
  std::atomic<bool> fDirect{true};
  std::atomic<bool> fGone{false};

  std::mutex fConnectLock;
  mutable std::mutex fScreenLock;
  // Guarded by fScreenLock.
  ScreenSettings fScreen;
  bool fScreenConfigured = false;  // by a test, before the display opened
  display_timing fTiming = {};     // the mode's timing, for the screen's size and rate

  EventLog fLog{4096};  // about 400 KiB of notices of one rectangle each
  Handshake fHandshake{*this};
  WindowList fWindows{*this};
  Buffers fBuffers;
  Drawing fDrawing{*this};
  Pointer fPointer{*this};
  Messages fMessages{*this};
  Retrace fRetrace{*this};
};

}  // namespace standin
