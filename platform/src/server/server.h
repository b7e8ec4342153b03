// The in-process display server behind the kits: the one object that opens the display and
// holds the screen, and the classes that hold the rest, each behind its own lock:
// WindowList (windows, covers, stacking), Buffers (the frame buffer and what the server
// painted into it), Messages (queues, message threads, tasks) and Retrace (the retrace, quit
// and snapshot). The handshake (server_handshake.cpp) brings direct windows up to date with
// each change.
//
// Locks, in the order they may be taken:
//   a window's looper lock   held while a message is handled, and by Hide, Quit and destruction
//   the change lock          one change at a time; held while its notices are delivered
//   Retrace's                the retrace count; held while a snapshot is read
//   WindowList's             the windows and what the server keeps of each
//   Buffers'                 the frame buffer, what the server painted, each owner's part
//   the screen's             the screen's settings and timing
//   leaves: a window's queue and connection locks, the count of hooks waited for, the tasks'
//   lock, the event log's
// No hook runs on a thread that holds any of the server's own locks.
#pragma once

#include "server/server_buffers.h"
#include "server/server_display.h"
#include "server/server_event_log.h"
#include "server/server_frame_buffer.h"
#include "server/server_looper.h"
#include "server/server_messages.h"
#include "server/server_ownership.h"
#include "server/server_regions.h"
#include "server/server_retrace.h"
#include "server/server_settings.h"
#include "server/server_threads.h"
#include "server/server_window_list.h"

#include <Accelerant.h>
#include <DirectWindow.h>
#include <Message.h>
#include <Window.h>
#include <standin/Control.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  // The screen's frame, format and mode as BScreen asks for them: answered by the server's
  // own thread once no hook is being waited for.
  BRect query_frame();
  color_space query_format();
  status_t query_mode(display_mode* mode);
  void set_hook_deadline(bigtime_t microseconds) { fHookDeadline.store(microseconds); }
  bigtime_t hook_deadline() const { return fHookDeadline.load(); }

  // One change of the model at a time: held until the change's notices are delivered.
  std::unique_lock<std::mutex> begin_change() { return std::unique_lock<std::mutex>(fChangeLock); }
  // Brings the screen and every direct window's connection up to date with the model;
  // the caller holds the change.
  void commit(bool buffer_replaced);
  void start_connection_thread(WindowCore& core, BDirectWindow* direct);
  void stop_connection_thread(WindowCore& core);
  // Notices of the caller's making.
  Notice current_notice(const WindowCore& core) const;
  void deliver_raw(WindowCore& core, const Notice& notice);

  // What a display reads at a retrace.
  DisplayView display_view() const;

  WindowList& windows() { return fWindows; }
  Buffers& buffers() { return fBuffers; }
  Messages& messages() { return fMessages; }
  Retrace& retrace() { return fRetrace; }
  EventLog& log() { return fLog; }

 private:
  Server();

  void deliver(WindowCore& core, std::shared_ptr<direct_buffer_info> info);
  // Runs `answer` on the server's thread once no hook is being waited for.
  void ask_server(const std::function<void()>& answer);
  void publish_screen_locked();

  std::atomic<bool> fOpen{false};
  std::atomic<Display*> fDisplay{nullptr};
  std::atomic<int32> fScreenWidth{0};
  std::atomic<int32> fScreenHeight{0};
  std::atomic<color_space> fScreenFormat{B_NO_COLOR_SPACE};
  std::atomic<bool> fWindowMode{true};
  std::atomic<double> fScreenRate{60};
  std::atomic<bool> fRetraceSupported{true};
  std::atomic<bigtime_t> fHookDeadline{500000};

  // Deliveries waiting for a hook; the server answers no query meanwhile.
  std::mutex hook_wait_mutex_;
  std::condition_variable hook_wait_cv_;
  int hooks_waited_for_ = 0;

  std::mutex fConnectLock;
  std::mutex fChangeLock;
  mutable std::mutex fScreenLock;
  // Guarded by fScreenLock.
  ScreenSettings fScreen;
  bool fScreenConfigured = false;  // by a test, before the display opened
  display_timing fTiming = {};     // the mode's timing, for the screen's size and rate

  EventLog fLog{4096};  // about 400 KiB of notices of one rectangle each
  WindowList fWindows{*this};
  Buffers fBuffers;
  Messages fMessages{*this};
  Retrace fRetrace{*this};
};

}  // namespace standin
