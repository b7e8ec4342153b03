// The window list: adding, showing, hiding, moving, resizing and destroying windows and
// covers, what each asks about a window (its decoration too), and the stacking order that
// gives each window its visible region.
#include "server/server_window_list.h"

#include "server/server.h"
#include "server/server_rules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace standin {

// A title as the display takes it: its first kMaxTitle bytes at most, cut where a UTF-8
// character begins (an X server refuses a property of megabytes with an error that ends
// the process).
std::string shown_title(const char* title) {
  if (title == nullptr)
    return "";
  // At most one byte past the limit is read. That is enough to tell a title that fits from one
  // that doesn't without walking a very long string, and it is the byte the cut below looks at
  // first.
  std::string text(title, strnlen(title, kMaxTitle + 1));
  if (text.size() <= kMaxTitle)
    return text;
  size_t length = kMaxTitle;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until the first
  // dropped byte starts one. With the limit at 4096, a three-byte character at bytes 4094 to 4096
  // moves the length back to 4094 and is dropped whole.
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  text.resize(length);
  return text;
}

namespace {

// The frame with its content origin at (left, top), (w + 1) x (h + 1) pixels; a frame that
// would leave the coordinate range stops at its end.
clipping_rect frame_at(int32 left, int32 top, int64_t w, int64_t h) {
  // The sum is made in 64 bits because a 32-bit one could overflow before the limit is applied:
  // origin 2147483000 with extent 1000 ends at 2147483647. Edges are inclusive, so an extent of 99
  // spans 100 pixels.
  auto end = [](int32 origin, int64_t extent) {
    return static_cast<int32>(std::min<int64_t>(origin + extent, INT32_MAX));
  };
  return {left, top, end(left, w), end(top, h)};
}

// The window's content area on the screen; with the window list's lock held.
clipping_rect content_of(const WindowCore& core, const clipping_rect& screen) {
  // This goes by the full-screen flag alone, unlike frame_shown, so a window switched to full
  // screen while hidden already has the screen as its content.
  return core.full_screen ? screen : core.frame;
}

// frame_of's answer: a hidden window's frame is the one it shows in window mode.
clipping_rect frame_shown(const WindowCore& core, const clipping_rect& screen) {
  return core.full_screen && core.shown ? screen : core.frame;
}

}  // namespace

// The core is filled in before the lock is taken, since no other thread can reach it until it is
// in fWindows. The list and the caller then share ownership of it.
std::shared_ptr<WindowCore> WindowList::add(BWindow* window, const char* title, window_look look,
                                            window_feel feel, clipping_rect frame,
                                            std::shared_ptr<LooperCore> looper) {
  auto core = std::make_shared<WindowCore>();
  core->looper = std::move(looper);
  core->window = window;
  core->title = shown_title(title);
  core->look = look;
  core->feel = feel;
  core->frame = frame;
  std::lock_guard<std::mutex> lock(fLock);
  // Windows and covers draw their ids from this one counter, so an id names one or the other. It
  // starts at 1, which leaves 0 for the desktop.
  core->id = fNextId++;
  fWindows.push_back(core);
  return core;
}

// The result shares ownership, so the core stays valid for the caller even if destroy takes it off
// the list meanwhile. An id that was destroyed, or that belongs to a cover, gives null.
std::shared_ptr<WindowCore> WindowList::find(int32 id) const {
  std::lock_guard<std::mutex> lock(fLock);
  for (const auto& w : fWindows) {
    if (w->id == id)
      return w;
  }
  return nullptr;
}

std::vector<int32> WindowList::ids() const {
  std::lock_guard<std::mutex> lock(fLock);
  std::vector<int32> ids;
  for (const auto& w : fWindows)
    ids.push_back(w->id);
  return ids;
}

bool WindowList::any_shown() const {
  std::lock_guard<std::mutex> lock(fLock);
  // A window that forget has detached can still be listed and marked shown; the test of its
  // pointer keeps it from counting.
  return std::any_of(fWindows.begin(), fWindows.end(),
                     [](const auto& w) { return w->shown && w->window; });
}

// One lock spans all the copying, so the fields describe the same moment. The connected flag and
// the region are those last stored by set_notified, not computed from the present stacking.
WindowInfo WindowList::info(const WindowCore& core) const {
  const clipping_rect screen = fServer.screen_frame();
  std::lock_guard<std::mutex> lock(fLock);
  WindowInfo info;
  info.id = core.id;
  info.title = core.title;
  info.frame = frame_shown(core, screen);
  info.shown = core.shown;
  info.full_screen = core.full_screen;
  info.direct = core.direct != nullptr;
  info.connected = core.notified.connected;
  info.region = core.notified.region;
  return info;
}

void WindowList::show(const std::shared_ptr<WindowCore>& core) {
  if (take_failure(Failure::show))
    return;
  // The change is held until the method returns, but fLock only for the inner block. The handshake
  // reads the list through methods such as stacking that take fLock themselves, and a std::mutex
  // can't be locked twice by one thread, so commit has to run after the block.
  const auto change = fServer.handshake().begin_change();
  {
    std::lock_guard<std::mutex> lock(fLock);
    // Showing a shown window does nothing, so it isn't raised either. The lost-display flag is
    // read under the same lock that end_after_loss sets it under, so no window can become shown
    // after that method has collected the ones to take down.
    if (core->shown || core->window == nullptr || fDisplayLost)
      return;
    core->shown = true;
    // A shown window comes to the top of the application's windows.
    fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), core), fWindows.end());
    fWindows.push_back(core);
  }
  fServer.log().add({Event::shown, core->id});
  fServer.handshake().commit(false);
}

void WindowList::hide(WindowCore& core) {
  const auto change = fServer.handshake().begin_change();
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (!core.shown)
      return;
    // The flag falls before the queue is emptied: from here on takes_messages answers false and
    // receiver gives no window except for a quit.
    core.shown = false;
  }
  fServer.messages().discard(core);
  fServer.handshake().commit(false);
  fServer.log().add({Event::hidden, core.id});
}

// The caller needs its own reference to the core: erasing the entry drops the list's reference,
// and the id is still read afterwards.
void WindowList::destroy(WindowCore& core) {
  const auto change = fServer.handshake().begin_change();
  bool first;
  {
    std::lock_guard<std::mutex> lock(fLock);
    // False when forget has already detached the window or destroy ran before, so the event is
    // logged at most once. The removal and the commit are done either way.
    first = core.window != nullptr;
    core.window = nullptr;
    core.shortcuts.clear();
    fWindows.erase(
        std::remove_if(fWindows.begin(), fWindows.end(),
                       [&](const std::shared_ptr<WindowCore>& w) { return w.get() == &core; }),
        fWindows.end());
  }
  if (first)
    fServer.log().add({Event::destroyed, core.id});
  fServer.handshake().commit(false);
}

void WindowList::move(WindowCore& core, int32 left, int32 top) {
  const auto change = fServer.handshake().begin_change();
  bool visible;
  {
    std::lock_guard<std::mutex> lock(fLock);
    // The extents are differences of inclusive edges, as frame_at takes them: left 10 and right
    // 109 moved to 200 give right 299. Widening before the subtraction keeps a frame that spans
    // most of the range from overflowing.
    core.frame = frame_at(left, top, int64_t{core.frame.right} - core.frame.left,
                          int64_t{core.frame.bottom} - core.frame.top);
    // A hidden window covers nothing and a full-screen one covers the screen whatever its frame,
    // so in both cases only the stored frame changes and there is nothing to commit.
    visible = core.shown && !core.full_screen;
  }
  if (visible)
    fServer.handshake().commit(false);
}

clipping_rect WindowList::resize(WindowCore& core, int32 width, int32 height) {
  const auto change = fServer.handshake().begin_change();
  bool visible;
  clipping_rect before;
  {
    std::lock_guard<std::mutex> lock(fLock);
    before = core.frame;
    // The origin stays and only the right and bottom edges move: left 50 with width 99 gives right
    // 149, which is 100 pixels.
    core.frame = frame_at(core.frame.left, core.frame.top, width, height);
    visible = core.shown && !core.full_screen;
  }
  if (visible)
    fServer.handshake().commit(false);
  return before;
}

status_t WindowList::set_full_screen(WindowCore& core, bool enable) {
  const auto change = fServer.handshake().begin_change();
  bool shown;
  {
    // The checks come before the only write, so a refused switch leaves the window as it was.
    // Asking for the mode the window is already in succeeds before support for it is considered.
    std::lock_guard<std::mutex> lock(fLock);
    if (take_failure(Failure::full_screen))
      return B_ERROR;
    if (core.full_screen == enable)
      return B_OK;
    // Without a frame buffer to give, there is no full screen to enter.
    if (core.direct == nullptr || !fServer.direct_supported())
      return B_ERROR;
    if (!enable && !fServer.window_mode_supported())
      return B_ERROR;
    core.full_screen = enable;
    shown = core.shown;
  }
  if (!shown)
    return B_OK;  // recorded; the start notice at Show describes it
  fServer.log().add({Event::mode_switch, core.id, enable ? 1u : 0u});
  // The display is told after fLock is released, because reading the windows back through
  // display_windows takes that lock. It hears of the switch before the commit applies it to the
  // stacking, and there may be no display at all.
  if (Display* display = fServer.display())
    display->full_screen_changed(core.id, enable);
  fServer.handshake().commit(false);
  return B_OK;
}

void WindowList::display_lost(const std::string& why) {
  // The reason is captured by value because the task may run after the caller's string is gone.
  fServer.messages().post_task([this, why] { end_after_loss(why); });
}

// The windows shown are taken down as the server does when a window goes: each one's
// message in progress ends first (its looper lock), then its stop notice is delivered and
// the desktop painted where it stood. The locks stay held: nothing runs in these windows
// again while the process ends.
void WindowList::end_after_loss(const std::string& why) {
  std::vector<std::shared_ptr<WindowCore>> shown;
  {
    // This change and lock must end with the block: hide, called below for each window, begins a
    // change and takes fLock itself.
    const auto change = fServer.handshake().begin_change();
    std::lock_guard<std::mutex> lock(fLock);
    // A loss may be reported more than once; only the first report does the teardown.
    if (fDisplayLost)
      return;
    fDisplayLost = true;
    for (const std::shared_ptr<WindowCore>& core : fWindows) {
      if (core->shown)
        shown.push_back(core);
    }
  }
  // Before the windows' locks are taken: a thread that holds one while it waits on the
  // server (Sync, WaitForRetrace, a screen query) gets its answer and lets go.
  fServer.set_gone();
  if (shown.empty()) {
    say("the display is gone (" + why + ")");
    return;
  }
  for (const std::shared_ptr<WindowCore>& core : shown) {
    // The looper lock is taken before hide begins its change, the order hide expects of its
    // callers. Beginning the change first could leave this thread waiting for a looper whose
    // thread is itself waiting to make a change.
    core->looper->lock();
    hide(*core);
  }
  std::exit(0);
}

// The entry stays in fWindows until destroy removes it. Meanwhile the null pointer keeps the
// window out of the layers, display_windows and any_shown, while ids and find still report it.
void WindowList::forget(WindowCore& core) {
  std::lock_guard<std::mutex> lock(fLock);
  core.window = nullptr;
}

void WindowList::set_direct(WindowCore& core, BDirectWindow* direct) {
  std::lock_guard<std::mutex> lock(fLock);
  // Nothing is committed here: stacking reads the pointer the next time it runs, and connects or
  // releases the window on that basis.
  core.direct = direct;
}

void WindowList::set_view_color(WindowCore& core, rgb_color color) {
  std::lock_guard<std::mutex> lock(fLock);
  // Layers copy the colour when they are built, so the new one counts from the next stacking and
  // this call alone repaints nothing.
  core.view_color = color;
}

void WindowList::set_title(WindowCore& core, const char* title) {
  std::string text = shown_title(title);
  std::lock_guard<std::mutex> lock(fLock);
  core.title = std::move(text);
}

// Layers are made from the frame without its decoration, so a new look alters no visible region
// and needs no commit. The display draws the decoration and is told instead, outside fLock because
// it reads the list through that lock.
void WindowList::set_look(WindowCore& core, window_look look) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    core.look = look;
  }
  if (Display* display = fServer.display())
    display->windows_changed();
}

void WindowList::set_feel(WindowCore& core, window_feel feel) {
  const auto change = fServer.handshake().begin_change();
  {
    std::lock_guard<std::mutex> lock(fLock);
    // The same feel again can't alter the order, so the commit is skipped.
    if (core.feel == feel)
      return;
    core.feel = feel;
  }
  fServer.handshake().commit(false);
}

window_look WindowList::look_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> lock(fLock);
  return core.look;
}

window_feel WindowList::feel_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> lock(fLock);
  return core.feel;
}

void WindowList::add_view(WindowCore& core, const BView* view, clipping_rect frame,
                          bool follows_all) {
  std::lock_guard<std::mutex> lock(fLock);
  // The window's extent at this moment is kept as the base from which a following view grows. It
  // is taken from the window-mode frame, even if the window is in full screen now.
  core.views.push_back({view, frame, core.frame.right - core.frame.left,
                        core.frame.bottom - core.frame.top, follows_all});
}

void WindowList::set_view_cursor(WindowCore& core, const BView* view, bool no_cursor) {
  std::lock_guard<std::mutex> lock(fLock);
  for (ViewRecord& v : core.views) {
    if (v.view == view)
      v.no_cursor = no_cursor;
  }
}

clipping_rect WindowList::view_frame_locked(const WindowCore& core, const ViewRecord& view,
                                            const clipping_rect& screen) {
  if (!view.follows_all)
    return view.frame;
  const clipping_rect content = content_of(core, screen);
  // The growth is the content's present extent less the one recorded in add_view. A view with
  // right edge 149, added at window extent 199, gets 440 more on a screen of extent 639 and ends
  // at 589. A window that shrank gives a negative growth; left and top stay put.
  const int64_t dw = int64_t{content.right} - content.left - view.base_width;
  const int64_t dh = int64_t{content.bottom} - content.top - view.base_height;
  auto grown = [](int32 edge, int64_t by) {
    return static_cast<int32>(std::clamp<int64_t>(edge + by, INT32_MIN, INT32_MAX));
  };
  return {view.frame.left, view.frame.top, grown(view.frame.right, dw),
          grown(view.frame.bottom, dh)};
}

clipping_rect WindowList::view_frame(const WindowCore& core, const BView* view) const {
  const clipping_rect screen = fServer.screen_frame();
  std::lock_guard<std::mutex> lock(fLock);
  for (const ViewRecord& v : core.views) {
    if (v.view == view)
      return view_frame_locked(core, v, screen);
  }
  // An unknown view gets a rectangle whose right and bottom lie before its left and top, which is
  // empty under inclusive edges.
  return {0, 0, -1, -1};
}

Region WindowList::view_area(const WindowCore& core, const clipping_rect& view,
                             const clipping_rect& target, clipping_rect& screen_target) const {
  const clipping_rect screen = fServer.screen_frame();
  std::lock_guard<std::mutex> lock(fLock);
  const clipping_rect content = content_of(core, screen);
  // View coordinates count from the content's origin, so that origin is added to each edge: with
  // content left at 100, a target from 10 to 29 lands at 110 to 129. The sums are 64-bit and then
  // held to the coordinate range.
  auto on_screen = [&](const clipping_rect& r) {
    auto at = [](int64_t v) {
      return static_cast<int32>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return clipping_rect{at(int64_t{r.left} + content.left), at(int64_t{r.top} + content.top),
                         at(int64_t{r.right} + content.left), at(int64_t{r.bottom} + content.top)};
  };
  // This is set before the early return, so the caller has the target's place on the screen even
  // when nothing of it is visible.
  screen_target = on_screen(target);
  if (!core.shown || core.window == nullptr)
    return {};
  const Region shown = visible(core, layers_locked(screen), screen);
  return intersect(shown, Region{intersect(on_screen(view), screen_target)});
}

// The search runs from the end because layers are listed bottom to top. The pointer returned
// points into the caller's vector and is valid only as long as that vector is.
const WindowList::Layer* WindowList::layer_at(const std::vector<Layer>& layers, int32 x, int32 y) {
  for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
    const clipping_rect& r = l->rect;
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
      return &*l;
  }
  return nullptr;
}

int32 WindowList::window_at(int32 x, int32 y) const {
  const clipping_rect screen = fServer.screen_frame();
  std::lock_guard<std::mutex> lock(fLock);
  const std::vector<Layer> layers = layers_locked(screen);
  const Layer* top = layer_at(layers, x, y);
  // A cover has no core and the desktop has no layer; both give 0, which is no window's id.
  return top != nullptr && top->core != nullptr ? top->owner : 0;
}

bool WindowList::cursor_hidden_at(int32 x, int32 y) const {
  const clipping_rect screen = fServer.screen_frame();
  std::lock_guard<std::mutex> lock(fLock);
  const std::vector<Layer> layers = layers_locked(screen);
  const Layer* top = layer_at(layers, x, y);
  if (top == nullptr || top->core == nullptr)
    return false;
  const WindowCore& core = *top->core;
  if (core.full_screen)
    return true;
  const clipping_rect content = content_of(core, screen);
  const int64_t vx = int64_t{x} - content.left, vy = int64_t{y} - content.top;
  // Views added later lie on top, so the last one containing the point decides. If it has an
  // ordinary cursor, a no-cursor view beneath it doesn't count.
  for (auto v = core.views.rbegin(); v != core.views.rend(); ++v) {
    const clipping_rect f = view_frame_locked(core, *v, screen);
    if (vx >= f.left && vx <= f.right && vy >= f.top && vy <= f.bottom)
      return v->no_cursor;
  }
  return false;
}

// The list takes ownership of the message. A shortcut with the same key and modifiers is replaced
// and its message freed, and letters are folded to lower case here and in the lookup, so 'W' and
// 'w' are one key.
void WindowList::add_shortcut(WindowCore& core, uint32 key, uint32 modifiers, BMessage* message) {
  const uint32 k = static_cast<uint32>(std::tolower(static_cast<int>(key)));
  std::lock_guard<std::mutex> lock(fLock);
  core.shortcuts.erase(
      std::remove_if(core.shortcuts.begin(), core.shortcuts.end(),
                     [&](const Shortcut& s) { return s.key == k && s.modifiers == modifiers; }),
      core.shortcuts.end());
  core.shortcuts.push_back({k, modifiers, std::unique_ptr<BMessage>(message)});
}

std::unique_ptr<BMessage> WindowList::shortcut_message(const WindowCore& core, uint32 key,
                                                       uint32 modifiers) const {
  constexpr uint32 kModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
  const uint32 k = static_cast<uint32>(std::tolower(static_cast<int>(key)));
  std::lock_guard<std::mutex> lock(fLock);
  for (const Shortcut& s : core.shortcuts) {
    // A shortcut always includes the command key.
    if (s.key == k && (modifiers & kModifiers) == ((s.modifiers | B_COMMAND_KEY) & kModifiers))
      return std::make_unique<BMessage>(*s.message);
  }
  return nullptr;
}

clipping_rect WindowList::frame_of(const WindowCore& core) const {
  const clipping_rect screen = fServer.screen_frame();
  std::lock_guard<std::mutex> lock(fLock);
  return frame_shown(core, screen);
}

clipping_rect WindowList::decorator_frame_of(const WindowCore& core) const {
  const clipping_rect screen = fServer.screen_frame();
  // The display is asked for its margins before fLock is taken, so its code doesn't run with the
  // list locked.
  const Display* display = fServer.display();
  const clipping_rect decoration =
      display != nullptr ? display->decoration() : Display::kDecoration;
  std::lock_guard<std::mutex> lock(fLock);
  const clipping_rect frame = frame_shown(core, screen);
  if (core.look == B_NO_BORDER_WINDOW_LOOK)
    return frame;
  clipping_rect margins = decoration;
  if (core.look == B_BORDERED_WINDOW_LOOK)
    margins.top = margins.left;  // no tab, the border all round
  // Each edge moves outwards by its margin: with margins of 5 at the left and 25 at the top, a
  // frame at (100, 100) starts at (95, 75), or at (95, 95) for the bordered look. The left and top
  // margins are widened before being negated.
  auto out = [](int32 edge, int64_t by) {
    return static_cast<int32>(std::clamp<int64_t>(edge + by, INT32_MIN, INT32_MAX));
  };
  return {out(frame.left, -int64_t{margins.left}), out(frame.top, -int64_t{margins.top}),
          out(frame.right, margins.right), out(frame.bottom, margins.bottom)};
}

bool WindowList::full_screen_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> lock(fLock);
  return core.full_screen;
}

bool WindowList::shown_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> lock(fLock);
  return core.shown;
}

bool WindowList::takes_messages(const WindowCore& core) const {
  std::lock_guard<std::mutex> lock(fLock);
  return core.shown && core.window != nullptr;
}

BWindow* WindowList::receiver(const WindowCore& core, bool quit) const {
  std::lock_guard<std::mutex> lock(fLock);
  // The condition groups as (quit or shown), so a quit reaches a hidden window. After destroy or
  // forget the pointer is null and even a quit gets none.
  return quit || core.shown ? core.window : nullptr;
}

bool WindowList::destroyed(const WindowCore& core) const {
  std::lock_guard<std::mutex> lock(fLock);
  return core.window == nullptr;
}

int32 WindowList::add_cover(clipping_rect frame, rgb_color color) {
  const auto change = fServer.handshake().begin_change();
  int32 id;
  {
    std::lock_guard<std::mutex> lock(fLock);
    id = fNextId++;
    fCovers.push_back({id, frame, color});
  }
  fServer.handshake().commit(false);
  return id;
}

// An id that names no cover changes nothing, though the commit still runs.
void WindowList::move_cover(int32 id, clipping_rect frame) {
  const auto change = fServer.handshake().begin_change();
  {
    std::lock_guard<std::mutex> lock(fLock);
    for (Cover& c : fCovers) {
      if (c.id == id)
        c.frame = frame;
    }
  }
  fServer.handshake().commit(false);
}

void WindowList::remove_cover(int32 id) {
  const auto change = fServer.handshake().begin_change();
  {
    std::lock_guard<std::mutex> lock(fLock);
    fCovers.erase(
        std::remove_if(fCovers.begin(), fCovers.end(), [&](const Cover& c) { return c.id == id; }),
        fCovers.end());
  }
  fServer.handshake().commit(false);
}

// The layers, the ownership and the direct windows are worked out under one lock, so they all
// describe the same stacking.
Stacking WindowList::stacking() const {
  const clipping_rect screen = fServer.screen_frame();
  std::lock_guard<std::mutex> lock(fLock);
  const std::vector<Layer> layers = layers_locked(screen);
  Stacking stacking;
  std::vector<Stacked> stacked;
  for (const Layer& layer : layers)
    stacked.push_back({layer.owner, layer.rect, layer.color});
  stacking.owned = ownership(stacked, {kDesktop, screen, kDesktopColor});
  const bool direct = fServer.direct_supported();
  for (const auto& core : fWindows) {
    // A window that is hidden or loses its direct access while connected is no longer wanted but
    // is still listed, with an empty region, so that the handshake can tell it to stop. One
    // neither wanted nor connected has nothing to be told.
    const bool wanted = direct && core->shown && core->window != nullptr && core->direct != nullptr;
    if (!wanted && !core->notified.connected)
      continue;
    stacking.directs.push_back({core, core->notified, wanted,
                                wanted ? visible(*core, layers, screen) : Region{},
                                content_of(*core, screen)});
  }
  return stacking;
}

std::vector<int32> WindowList::drawing() const {
  std::lock_guard<std::mutex> lock(fLock);
  std::vector<int32> ids;
  for (const auto& w : fWindows) {
    if (w->notified.connected)
      ids.push_back(w->id);
  }
  return ids;
}

void WindowList::set_notified(WindowCore& core, WindowCore::Notified notified) {
  std::lock_guard<std::mutex> lock(fLock);
  core.notified = std::move(notified);
}

WindowCore::Notified WindowList::notified_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> lock(fLock);
  return core.notified;
}

clipping_rect WindowList::bounds_of(const WindowCore& core) const {
  const clipping_rect screen = fServer.screen_frame();
  std::lock_guard<std::mutex> lock(fLock);
  // For a window set to full screen while hidden this gives the screen, where frame_of still gives
  // the window-mode frame.
  return content_of(core, screen);
}

// Hidden windows are included with their flag. The frame is the window-mode one even in full
// screen, so a reader has to look at the full-screen flag too.
std::vector<DisplayView::Window> WindowList::display_windows() const {
  std::lock_guard<std::mutex> lock(fLock);
  std::vector<DisplayView::Window> windows;
  for (const auto& w : fWindows) {
    if (w->window)
      windows.push_back({w->id, w->title, w->frame, w->shown, w->full_screen, w->look, w->feel});
  }
  return windows;
}

// The caller holds fLock and must keep it while it uses the layers, since they carry plain
// pointers to the cores.
std::vector<WindowList::Layer> WindowList::layers_locked(const clipping_rect& screen) const {
  std::vector<Layer> layers;
  // Each pass takes one kind of window and keeps the order of fWindows within it. With floating
  // window 1, normal window 2 and cover 3, the layers come out as 2, 3, 1, however recently 2 was
  // shown.
  auto add_windows = [&](bool floating) {
    for (const auto& w : fWindows) {
      if (w->shown && w->window && !w->full_screen &&
          (w->feel == B_FLOATING_ALL_WINDOW_FEEL) == floating)
        layers.push_back({w->id, w->frame, w->view_color, w.get()});
    }
  };
  add_windows(false);
  for (const Cover& c : fCovers)
    layers.push_back({c.id, c.frame, c.color, nullptr});
  add_windows(true);
  // Full screen outranks feel, and the layer takes the whole screen instead of the frame. If
  // several windows are in full screen, the one shown last is on top.
  for (const auto& w : fWindows) {
    if (w->shown && w->window && w->full_screen)
      layers.push_back({w->id, screen, w->view_color, w.get()});
  }
  return layers;
}

Region WindowList::visible(const WindowCore& core, const std::vector<Layer>& layers,
                           const clipping_rect& screen) {
  // The window is found by its core's address. One that is hidden, forgotten or destroyed has no
  // layer, so its region is empty.
  size_t i = 0;
  while (i < layers.size() && layers[i].core != &core)
    ++i;
  if (i == layers.size())
    return {};
  Region region = {intersect(layers[i].rect, screen)};
  if (is_empty(region.front()))
    return {};
  // Only the layers after the window's own lie above it and are taken away. A window from 0 to 99
  // under a cover from 50 to 149 of the same height keeps columns 0 to 49.
  for (++i; i < layers.size(); ++i)
    region = subtract(region, layers[i].rect);
  return canonical(region);
}

}  // namespace standin
