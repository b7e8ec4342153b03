// The window list: the application's windows and the tests' covering windows, their
// stacking order, which gives each its part of the screen, and what each window is.
#pragma once

#include "server/server_display.h"
#include "server/server_ownership.h"
#include "server/server_window.h"

#include <standin/Control.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

class Server;

// The longest title a window keeps, in bytes.
constexpr size_t kMaxTitle = 4096;
std::string shown_title(const char* title);

// The screen as the windows share it at one moment, for the handshake.
struct Stacking {
  // A direct window, or one still connected: what it was last told and what it shows now.
  struct Direct {
    std::shared_ptr<WindowCore> core;
    WindowCore::Notified was;
    bool wanted;           // shown, with direct access: to be connected
    Region region;         // visible now; empty unless wanted
    clipping_rect bounds;  // its content now
  };
  Ownership owned;  // each owner's part of the screen
  std::vector<Direct> directs;
};

class WindowList {
 public:
  explicit WindowList(Server& server) : fServer(server) {}

  std::shared_ptr<WindowCore> add(BWindow* window, const char* title, window_look look,
                                  window_feel feel, clipping_rect frame,
                                  std::shared_ptr<LooperCore> looper);
  std::shared_ptr<WindowCore> find(int32 id) const;
  std::vector<int32> ids() const;  // bottom to top
  bool any_shown() const;
  WindowInfo info(const WindowCore& core) const;

  // Changes: each returns once the hooks of the notices it brings have returned.
  void show(const std::shared_ptr<WindowCore>& core);
  void hide(WindowCore& core);     // caller holds the looper lock
  void destroy(WindowCore& core);  // caller holds the looper lock; the window is hidden
  void move(WindowCore& core, int32 left, int32 top);
  // The content becomes (width + 1) x (height + 1) pixels; in full screen the frame the
  // window returns to. Returns the window-mode frame before.
  clipping_rect resize(WindowCore& core, int32 width, int32 height);
  status_t set_full_screen(WindowCore& core, bool enable);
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
  void set_direct(WindowCore& core, BDirectWindow* direct);
  void set_view_color(WindowCore& core, rgb_color color);
  void set_title(WindowCore& core, const char* title);
  void set_look(WindowCore& core, window_look look);
  // A change of feel may restack the windows.
  void set_feel(WindowCore& core, window_feel feel);
  window_look look_of(const WindowCore& core) const;
  window_feel feel_of(const WindowCore& core) const;

  // The window's views as the server keeps them: one added with its frame in the window,
  // and its cursor.
  void add_view(WindowCore& core, const BView* view, clipping_rect frame, bool follows_all);
  void set_view_cursor(WindowCore& core, const BView* view, bool no_cursor);
  // The view's frame in the window's content now (a view following all sides grows with the
  // window, in full screen too).
  clipping_rect view_frame(const WindowCore& core, const BView* view) const;
  // Where a bitmap drawn into `target` of a view at `view` (both in the window's content) goes
  // on the screen: the window's visible region cut to both; `screen_target` is the target
  // on the screen.
  Region view_area(const WindowCore& core, const clipping_rect& view, const clipping_rect& target,
                   clipping_rect& screen_target) const;
  // The application window under a point of the screen; 0 where another window (a cover) or
  // the desktop is.
  int32 window_at(int32 x, int32 y) const;
  // Whether the server shows no cursor at the point: a window is in full screen (direct mode
  // hides the cursor), or the view under the point has the no-cursor cursor.
  bool cursor_hidden_at(int32 x, int32 y) const;
  void add_shortcut(WindowCore& core, uint32 key, uint32 modifiers, BMessage* message);
  // A copy of the message of the window's shortcut for this key; null when none matches.
  std::unique_ptr<BMessage> shortcut_message(const WindowCore& core, uint32 key,
                                             uint32 modifiers) const;

  clipping_rect frame_of(const WindowCore& core) const;
  // frame_of with the border and tab the display draws around the window's look.
  clipping_rect decorator_frame_of(const WindowCore& core) const;
  bool full_screen_of(const WindowCore& core) const;
  bool shown_of(const WindowCore& core) const;
  // Whether the window takes messages: shown and not destroyed.
  bool takes_messages(const WindowCore& core) const;
  // The window a message is handed to: none once it is hidden, or destroyed; a quit goes
  // to a hidden window too.
  BWindow* receiver(const WindowCore& core, bool quit) const;
  bool destroyed(const WindowCore& core) const;

  // Covers.
  int32 add_cover(clipping_rect frame, rgb_color color);
  void move_cover(int32 id, clipping_rect frame);
  void remove_cover(int32 id);

  // For the handshake, which holds the change.
  Stacking stacking() const;
  // The windows connected now: their drawing threads may write to the screen.
  std::vector<int32> drawing() const;
  void set_notified(WindowCore& core, WindowCore::Notified notified);
  WindowCore::Notified notified_of(const WindowCore& core) const;
  clipping_rect bounds_of(const WindowCore& core) const;

  // The application's windows as a display reads them, bottom to top.
  std::vector<DisplayView::Window> display_windows() const;

 private:
  static constexpr int32 kDesktop = 0;  // the owner of what no window or cover shows

  // A covering window of the tests: a rectangle of one colour.
  struct Cover {
    int32 id;
    clipping_rect frame;
    rgb_color color;
  };
  // One rectangle of the screen's stacking order.
  struct Layer {
    int32 owner;
    clipping_rect rect;
    rgb_color color;
    const WindowCore* core;  // null for a cover
  };
  // Bottom to top: the application's windows, the covers, windows that float above all, and
  // a window in full screen.
  std::vector<Layer> layers_locked(const clipping_rect& screen) const;
  // The topmost layer at the point; null where the desktop is.
  static const Layer* layer_at(const std::vector<Layer>& layers, int32 x, int32 y);
  static clipping_rect view_frame_locked(const WindowCore& core, const ViewRecord& view,
                                         const clipping_rect& screen);
  // The window's content on the screen minus the layers above it.
  static Region visible(const WindowCore& core, const std::vector<Layer>& layers,
                        const clipping_rect& screen);

  Server& fServer;
  mutable std::mutex fLock;
  // Guarded by fLock, with the windows' parts it guards.
  std::vector<std::shared_ptr<WindowCore>> fWindows;  // bottom to top
  std::vector<Cover> fCovers;                         // bottom to top, above the windows
  int32 fNextId = 1;
  bool fDisplayLost = false;
};

}  // namespace standin
