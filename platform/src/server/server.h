// The in-process display server behind the kits. Its member functions are defined by
// responsibility: server.cpp (opening, the screen, the event log), server_windows.cpp (the
// window list, covers and stacking), server_handshake.cpp (direct connections, notices, the
// hook's deadline, screen queries). The classes Buffers (the frame buffer and what the
// server painted into it), Messages (queues, message threads, tasks) and Retrace (the
// retrace, quit and snapshot) hold the rest.
//
// Locks, in the order they may be taken:
//   a window's looper lock   held while a message is handled, and by Hide, Quit and destruction
//   change_mutex_            serialises changes; held while a change's notices are delivered
//   Retrace's lock           the retrace count; held while a snapshot is read
//   state_mutex_             guards the model; short, never held while waiting for a hook
//   a window's queue/connection mutexes, the event log's mutex: leaves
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

struct Shortcut {
  uint32 key;
  uint32 modifiers;
  std::unique_ptr<BMessage> message;
};

// Everything the server keeps of a window. It outlives the BWindow object as long as one
// of the window's threads still runs.
struct WindowCore {
  int32 id = 0;

  // The looper: its lock (recursive as on the platform) and its loop's state, shared with
  // the BWindow object.
  std::shared_ptr<LooperCore> looper;

  // Guarded by the server's state_mutex_.
  BWindow* window = nullptr;        // null once destroyed
  BDirectWindow* direct = nullptr;  // direct windows, until their destructor ran
  std::string title;
  window_type type = B_TITLED_WINDOW;
  clipping_rect frame = {};  // content area, screen coordinates, window mode
  bool shown = false;
  bool full_screen = false;
  rgb_color view_color = {255, 255, 255, 255};
  std::vector<Shortcut> shortcuts;
  std::vector<BView*> children;  // owned; touched only by the window's own calls
  // Input, touched only by the window's own calls and its message thread.
  BView* focus = nullptr;         // gets the keys
  BView* pointer_view = nullptr;  // the view the pointer was last inside
  BMessage* current = nullptr;    // the message a hook is handling
  // The direct connection as last notified.
  bool connected = false;
  Region region;
  clipping_rect bounds = {};
  std::shared_ptr<FrameBuffer> buffer;

  // The message thread and its queue (Messages), guarded by queue.mutex.
  struct Queue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::unique_ptr<BMessage>> messages;
    bool dispatching = false;
    bool quit_thread = false;
    bool quit_posted = false;  // a Quit from another thread asks the loop to end the window
    std::thread thread;
  } queue;

  // Connection thread: records in order, guarded by connection_mutex. A record the server
  // gave up waiting for stays alive until its hook returns.
  std::mutex connection_mutex;
  std::condition_variable connection_cv;
  std::deque<std::shared_ptr<direct_buffer_info>> notices;
  uint64_t notices_posted = 0;
  uint64_t notices_done = 0;
  bool quit_connection = false;
  std::thread connection_thread;
};

// A covering window of the tests: a rectangle of one colour.
struct Cover {
  int32 id;
  clipping_rect frame;
  rgb_color color;
};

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
  };
  std::vector<Window> windows;  // application windows, bottom to top
};

// The whole screen of `settings`.
clipping_rect screen_rect(const ScreenSettings& settings);
// One line on stderr.
void say(const std::string& line);

// The longest title a window keeps, in bytes.
constexpr size_t kMaxTitle = 4096;
std::string shown_title(const char* title);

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
  // The screen's frame, format and mode as BScreen asks for them: answered by the server's
  // own thread once no hook is being waited for.
  BRect query_frame();
  color_space query_format();
  status_t query_mode(display_mode* mode);
  bool retrace_supported() const { return fRetraceSupported.load(std::memory_order_acquire); }
  double screen_rate() const { return fScreenRate.load(std::memory_order_acquire); }
  void set_hook_deadline(bigtime_t microseconds) { fHookDeadline.store(microseconds); }
  bigtime_t hook_deadline() const { return fHookDeadline.load(); }
  void configure_screen(const ScreenSettings& settings);
  ScreenSettings screen() const;

  // Windows.
  std::shared_ptr<WindowCore> add_window(BWindow* window, const char* title, window_type type,
                                         clipping_rect frame, std::shared_ptr<LooperCore> looper);
  void start_connection_thread(WindowCore& core, BDirectWindow* direct);
  void stop_connection_thread(WindowCore& core);
  void show(const std::shared_ptr<WindowCore>& core);
  void hide(WindowCore& core);     // caller holds the looper lock
  void destroy(WindowCore& core);  // caller holds the looper lock; the window is hidden
  // The display is gone: its connection was lost, or its window destroyed by the host's
  // window system. With a window shown, the application is ended (its windows' teardown,
  // then status 0); before that, one line says why, and no window is shown any more. Any
  // thread may call it (the display's own, inside its library); the work is done on the
  // server's task thread.
  void display_lost(const std::string& why);
  // The same on the calling thread, which must hold none of the server's locks; returns
  // only when no window was shown.
  void end_after_loss(const std::string& why);
  // The window is being deleted by Quit: no more messages, and destroy() logs nothing more.
  void forget(WindowCore& core);
  void move(WindowCore& core, int32 left, int32 top);
  // The content becomes (width + 1) x (height + 1) pixels; in full screen the frame the
  // window returns to. Returns the window-mode frame before.
  clipping_rect resize(WindowCore& core, int32 width, int32 height);
  status_t set_full_screen(WindowCore& core, bool enable);
  void set_view_color(WindowCore& core, rgb_color color);
  void add_shortcut(WindowCore& core, uint32 key, uint32 modifiers, BMessage* message);
  clipping_rect frame_of(const WindowCore& core) const;
  // frame_of with the border and tab the display draws around the window's type.
  clipping_rect decorator_frame_of(const WindowCore& core) const;
  bool full_screen_of(const WindowCore& core) const;
  bool shown_of(const WindowCore& core) const;
  std::shared_ptr<WindowCore> find(int32 id) const;
  std::vector<int32> app_windows() const;
  bool any_window_shown() const;
  WindowInfo info(const WindowCore& core) const;

  void set_title(WindowCore& core, const char* title);
  // Whether the window takes messages: shown and not destroyed.
  bool takes_messages(const WindowCore& core) const;
  // The window a message is handed to: none once it is hidden, or destroyed; a quit goes
  // to a hidden window too.
  BWindow* receiver(const WindowCore& core, bool quit) const;
  bool destroyed(const WindowCore& core) const;
  // A copy of the message of the window's shortcut for this key; null when none matches.
  std::unique_ptr<BMessage> shortcut_message(const WindowCore& core, uint32 key,
                                             uint32 modifiers) const;

  Messages& messages() { return fMessages; }

  // Covers.
  int32 add_cover(clipping_rect frame, rgb_color color);
  void move_cover(int32 id, clipping_rect frame);
  void remove_cover(int32 id);

  // Notices of the caller's making.
  Notice current_notice(const WindowCore& core) const;
  void deliver_raw(WindowCore& core, const Notice& notice);

  // Frame buffer.
  DisplayView display_view() const;
  Buffers& buffers() { return fBuffers; }

  Retrace& retrace() { return fRetrace; }

  // Event log.
  void log(Event event);
  std::vector<Event> events() const;
  EventLogUse event_log_use() const;
  void clear_events();

 private:
  Server();

  static constexpr int32 kDesktop = 0;  // the owner of what no window or cover shows

  // One rectangle of the screen's stacking order.
  struct Layer {
    int32 owner;
    clipping_rect rect;
    WindowCore* core;  // null for a cover
  };
  std::vector<Layer> layers_locked() const;
  Region visible_region_locked(const WindowCore& core, const std::vector<Layer>& layers) const;
  Ownership ownership_locked(const std::vector<Layer>& layers) const;
  rgb_color owner_color_locked(int32 owner) const;
  // The windows connected now: their drawing threads may write to the screen.
  std::vector<int32> drawing() const;
  clipping_rect bounds_locked(const WindowCore& core) const;
  // Brings the screen and every direct window's connection up to date with the model;
  // caller holds change_mutex_ and has changed the model under state_mutex_.
  void commit(bool buffer_replaced);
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

  std::mutex connect_mutex_;
  std::mutex change_mutex_;
  mutable std::mutex state_mutex_;

  // Guarded by state_mutex_.
  Settings settings_;
  bool screen_configured_ = false;
  display_timing timing_ = {};  // the mode's timing, for the screen's size and rate
  std::vector<std::shared_ptr<WindowCore>> windows_;  // bottom to top
  std::vector<Cover> covers_;                         // bottom to top, above the windows
  int32 next_id_ = 1;
  bool display_lost_ = false;

  EventLog log_{4096};  // about 400 KiB of notices of one rectangle each

  Retrace fRetrace{*this};
  Buffers fBuffers;
  Messages fMessages{*this};
};

}  // namespace standin
