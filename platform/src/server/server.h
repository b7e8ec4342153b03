// The in-process display server behind the kits: the one object that opens the display and
// holds the screen, and the classes that hold the rest, each with its own lock. At the centre
// the Handshake (one change at a time, its notices to the direct windows, the screen
// queries); beside it WindowList (windows, covers, stacking), Buffers (the frame buffer and
// what the server painted into it), Messages (queues, message threads, tasks) and Retrace
// (the retrace, quit and snapshot).
//
// Locks, in the order they may be taken:
//   a window's looper lock   held while a message is handled, and by Hide, Quit and destruction
//   Handshake's change lock  one change at a time; held while its notices are delivered
//   Retrace's                the retrace count; held while a snapshot is read
//   WindowList's             the windows and what the server keeps of each
//   Buffers'                 the frame buffer, what the server painted, each owner's part
//   the screen's             the screen's settings and timing
//   leaves: a window's queue lock, its connection lock (then the count of hooks waited for),
//   the tasks' lock, the event log's
// No hook runs on a thread that holds any of the server's own locks.
#pragma once

#include "server/server_buffers.h"
#include "server/server_display.h"
#include "server/server_event_log.h"
#include "server/server_handshake.h"
#include "server/server_messages.h"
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
// One line on stderr.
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
  // The screen as a whole, under its lock.
  void configure_screen(const ScreenSettings& settings);
  ScreenSettings screen() const;
  clipping_rect screen_frame() const;
  display_timing timing() const;
  // What a display reads at a retrace.
  DisplayView display_view() const;

  Handshake& handshake() { return fHandshake; }
  WindowList& windows() { return fWindows; }
  Buffers& buffers() { return fBuffers; }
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
  Messages fMessages{*this};
  Retrace fRetrace{*this};
};

}  // namespace standin
