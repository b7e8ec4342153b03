// Everything the server keeps of a window, part by part, with the lock that guards each.
// It outlives the BWindow object as long as one of the window's threads still runs.
#pragma once

#include "server/server_frame_buffer.h"
#include "server/server_looper.h"
#include "server/server_regions.h"

#include <DirectWindow.h>
#include <Message.h>
#include <Window.h>

#include <condition_variable>
#include <deque>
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

// What the server keeps of a view: where it is and the cursor shown over it.
struct ViewRecord {
  const BView* view;
  clipping_rect frame;  // in the window, when the window's content was `base` wide and high
  int32 base_width, base_height;
  bool follows_all;  // grows and shrinks with the window (B_FOLLOW_ALL_SIDES)
  bool no_cursor = false;
};

struct WindowCore {
  int32 id = 0;

  // The looper: its lock (recursive as on the platform) and its loop's state, shared with
  // the BWindow object.
  std::shared_ptr<LooperCore> looper;

  // Guarded by the window list's lock.
  BWindow* window = nullptr;        // null once destroyed
  BDirectWindow* direct = nullptr;  // direct windows, until their destructor ran
  std::string title;
  window_look look = B_TITLED_WINDOW_LOOK;
  window_feel feel = B_NORMAL_WINDOW_FEEL;
  clipping_rect frame = {};  // content area, screen coordinates, window mode
  bool shown = false;
  bool full_screen = false;
  rgb_color view_color = {255, 255, 255, 255};
  std::vector<ViewRecord> views;  // in the order they were added, the topmost last
  std::vector<Shortcut> shortcuts;
  // The direct connection as last notified; changed only by the handshake, during a change.
  struct Notified {
    bool connected = false;
    Region region;
    clipping_rect bounds = {};
    std::shared_ptr<FrameBuffer> buffer;  // kept while connected
  } notified;
  // A start notice delayed until then (system time, µs); changed only during a change.
  bigtime_t start_after = 0;

  // Touched only by the window's own calls and, for input, its message thread.
  std::vector<BView*> children;   // owned
  BView* focus = nullptr;         // gets the keys
  BView* pointer_view = nullptr;  // the view the pointer was last inside
  BMessage* current = nullptr;    // the message a hook is handling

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

  // The connection thread (Handshake) and its records in order, guarded by
  // connection.mutex. A record the server gave up waiting for stays alive until its hook
  // returns.
  struct Connection {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<direct_buffer_info>> notices;
    uint64_t posted = 0;
    uint64_t done = 0;
    bool quit = false;
    std::thread thread;
  } connection;
};

}  // namespace standin
