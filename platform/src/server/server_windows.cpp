// The server's window list: adding, showing, hiding, moving, resizing and destroying windows
// and covers, what each asks about a window (its decoration too), and the stacking order that gives
// each window its visible region.
#include "server/server.h"

#include "server/server_rules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <cstdlib>

namespace standin {

// A title as the display takes it: its first kMaxTitle bytes at most, cut where a UTF-8
// character begins (an X server refuses a property of megabytes with an error that ends
// the process).
std::string shown_title(const char* title) {
  if (title == nullptr)
    return "";
  // Asking for one byte more than the limit shows whether the title is too long while bounding how
  // far the string is read.
  std::string text(title, strnlen(title, kMaxTitle + 1));
  if (text.size() <= kMaxTitle)
    return text;
  size_t length = kMaxTitle;
  // The byte at the cut is the first one dropped. While it is a continuation byte (top bits 10)
  // the cut would split a character, so it moves back; a two-byte character at 4095 and 4096 makes
  // the length 4095.
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  text.resize(length);
  return text;
}

namespace {

// The frame with its content origin at (left, top), (w + 1) x (h + 1) pixels; a frame that
// would leave the coordinate range stops at its end.
clipping_rect frame_at(int32 left, int32 top, int64_t w, int64_t h) {
  auto end = [](int32 origin, int64_t extent) {
    // Widening to 64 bits lets the sum pass INT32_MAX without overflow, and only then is it cut
    // back to the range. The extent is right minus left, one less than the number of pixels.
    return static_cast<int32>(std::min<int64_t>(origin + extent, INT32_MAX));
  };
  return {left, top, end(left, w), end(top, h)};
}

}  // namespace

// The core is private to this thread until it is pushed, so only the id and the list need
// state_mutex_. The new window goes on top of the list, but it takes part in the stacking only
// once shown.
std::shared_ptr<WindowCore> Server::add_window(BWindow* window, const char* title, window_type type,
                                               clipping_rect frame,
                                               std::shared_ptr<LooperCore> looper) {
  auto core = std::make_shared<WindowCore>();
  core->looper = std::move(looper);
  core->window = window;
  core->title = shown_title(title);
  core->type = type;
  core->frame = frame;
  std::lock_guard<std::mutex> state(state_mutex_);
  core->id = next_id_++;
  windows_.push_back(core);
  return core;
}

void Server::show(const std::shared_ptr<WindowCore>& core) {
  if (take_failure(Failure::show))
    return;
  // Where both mutexes are needed, change_mutex_ is taken first and state_mutex_ inside it; the
  // reverse order in one place could deadlock with the others. The outer one is kept through the
  // commit, so two changes can't interleave, while the inner one is released before it.
  std::lock_guard<std::mutex> change(change_mutex_);
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    // A window already shown keeps its place in the order. Once end_after_loss has set
    // display_lost_ under this mutex, no further window can be shown.
    if (core->shown || core->window == nullptr || display_lost_)
      return;
    core->shown = true;
    // A shown window comes to the top of the application's windows.
    windows_.erase(std::remove(windows_.begin(), windows_.end(), core), windows_.end());
    windows_.push_back(core);
  }
  log({Event::shown, core->id});
  commit(false);
}

void Server::hide(WindowCore& core) {
  std::lock_guard<std::mutex> change(change_mutex_);
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (!core.shown)
      return;
    core.shown = false;
  }
  // Messages are discarded after the flag has fallen, when takes_messages already refuses the
  // window.
  fMessages.discard(core);
  commit(false);
  log({Event::hidden, core.id});
}

void Server::display_lost(const std::string& why) {
  // The task gets its own copy of the text, as the caller's may not last until it runs.
  fMessages.post_task([this, why] { end_after_loss(why); });
}

// The windows shown are taken down as the server does when a window goes: each one's
// message in progress ends first (its looper lock), then its stop notice is delivered and
// the desktop painted where it stood. The locks stay held: nothing runs in these windows
// again while the process ends.
void Server::end_after_loss(const std::string& why) {
  std::vector<std::shared_ptr<WindowCore>> shown;
  {
    // Both mutexes are released at the end of this block. Each hide below locks them again, which
    // would deadlock on a std::mutex still held by this thread.
    std::lock_guard<std::mutex> change(change_mutex_);
    std::lock_guard<std::mutex> state(state_mutex_);
    if (display_lost_)
      return;
    // Setting the flag and collecting the shown windows under one lock leaves no gap in which a
    // window could be shown and missed.
    display_lost_ = true;
    for (const std::shared_ptr<WindowCore>& core : windows_) {
      if (core->shown)
        shown.push_back(core);
    }
  }
  if (shown.empty()) {
    say("zelvo: the display is gone (" + why + ")");
    return;
  }
  for (const std::shared_ptr<WindowCore>& core : shown) {
    // The looper lock comes before change_mutex_, which hide takes. Waiting for a looper with
    // change_mutex_ held would block for good if that looper's thread were waiting to make a
    // change.
    core->looper->lock();
    hide(*core);
  }
  std::exit(0);
}

// The caller must hold a reference of its own, since the list's is dropped by the erase and the
// core's id is used after it.
void Server::destroy(WindowCore& core) {
  std::lock_guard<std::mutex> change(change_mutex_);
  bool first;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    // The pointer is already null after forget or an earlier destroy, and then no event is logged;
    // the list is still cleaned and committed.
    first = core.window != nullptr;
    core.window = nullptr;
    core.shortcuts.clear();
    windows_.erase(
        std::remove_if(windows_.begin(), windows_.end(),
                       [&](const std::shared_ptr<WindowCore>& w) { return w.get() == &core; }),
        windows_.end());
  }
  if (first)
    log({Event::destroyed, core.id});
  commit(false);
}

void Server::forget(WindowCore& core) {
  std::lock_guard<std::mutex> state(state_mutex_);
  // Only the pointer is cleared: the window leaves the layers and display_view at once, but keeps
  // its entry in windows_ until destroy.
  core.window = nullptr;
}

void Server::move(WindowCore& core, int32 left, int32 top) {
  std::lock_guard<std::mutex> change(change_mutex_);
  bool visible;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    // The size is carried over as the difference of the edges: top 20 and bottom 69 moved to top
    // 100 give bottom 149. The subtraction is done in 64 bits because opposite ends of the range
    // differ by more than an int32 holds.
    core.frame = frame_at(left, top, int64_t{core.frame.right} - core.frame.left,
                          int64_t{core.frame.bottom} - core.frame.top);
    // Without a visible window-mode frame the move is only recorded, for when the window is shown
    // or leaves full screen.
    visible = core.shown && !core.full_screen;
  }
  if (visible)
    commit(false);
}

clipping_rect Server::resize(WindowCore& core, int32 width, int32 height) {
  std::lock_guard<std::mutex> change(change_mutex_);
  bool visible;
  clipping_rect before;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    before = core.frame;
    // Width and height are extents, not pixel counts: a height of 0 leaves one row.
    core.frame = frame_at(core.frame.left, core.frame.top, width, height);
    visible = core.shown && !core.full_screen;
  }
  if (visible)
    commit(false);
  return before;
}

status_t Server::set_full_screen(WindowCore& core, bool enable) {
  std::lock_guard<std::mutex> change(change_mutex_);
  bool shown;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (take_failure(Failure::full_screen))
      return B_ERROR;
    // Asking for the present mode succeeds even where window mode isn't available. The flag is
    // written after the last check, so a refusal changes nothing.
    if (core.full_screen == enable)
      return B_OK;
    if (!enable && !settings_.screen.window_mode)
      return B_ERROR;
    core.full_screen = enable;
    shown = core.shown;
  }
  if (!shown)
    return B_OK;  // recorded; the start notice at Show describes it
  log({Event::mode_switch, core.id, enable ? 1u : 0u});
  if (Display* display = this->display())
    display->full_screen_changed(core.id, enable);
  commit(false);
  return B_OK;
}

void Server::set_view_color(WindowCore& core, rgb_color color) {
  std::lock_guard<std::mutex> state(state_mutex_);
  core.view_color = color;
}

// Ownership of the message passes to the core. An entry with the same lower-case key and the same
// modifiers is erased first, which frees its message.
void Server::add_shortcut(WindowCore& core, uint32 key, uint32 modifiers, BMessage* message) {
  std::lock_guard<std::mutex> state(state_mutex_);
  const uint32 k = static_cast<uint32>(std::tolower(static_cast<int>(key)));
  core.shortcuts.erase(
      std::remove_if(core.shortcuts.begin(), core.shortcuts.end(),
                     [&](const Shortcut& s) { return s.key == k && s.modifiers == modifiers; }),
      core.shortcuts.end());
  core.shortcuts.push_back({k, modifiers, std::unique_ptr<BMessage>(message)});
}

void Server::set_title(WindowCore& core, const char* title) {
  // The title is cut before the lock is taken, so the copying of the text doesn't hold up other
  // users of the window state.
  std::string text = shown_title(title);
  std::lock_guard<std::mutex> state(state_mutex_);
  core.title = std::move(text);
}

bool Server::takes_messages(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return core.shown && core.window != nullptr;
}

BWindow* Server::receiver(const WindowCore& core, bool quit) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return quit || core.shown ? core.window : nullptr;
}

bool Server::destroyed(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return core.window == nullptr;
}

std::unique_ptr<BMessage> Server::shortcut_message(const WindowCore& core, uint32 key,
                                                   uint32 modifiers) const {
  constexpr uint32 kModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
  const uint32 k = static_cast<uint32>(std::tolower(static_cast<int>(key)));
  std::lock_guard<std::mutex> state(state_mutex_);
  for (const Shortcut& s : core.shortcuts) {
    // A shortcut always includes the command key.
    if (s.key == k && (modifiers & kModifiers) == ((s.modifiers | B_COMMAND_KEY) & kModifiers))
      return std::make_unique<BMessage>(*s.message);
  }
  return nullptr;
}

clipping_rect Server::frame_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  // Full screen counts only while the window is shown; a hidden one reports the frame it has in
  // window mode.
  return core.full_screen && core.shown ? screen_rect(settings_.screen) : core.frame;
}

clipping_rect Server::decorator_frame_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  const clipping_rect frame =
      core.full_screen && core.shown ? screen_rect(settings_.screen) : core.frame;
  if (core.type == B_NO_BORDER_WINDOW)
    return frame;
  const Display* display = this->display();
  clipping_rect margins = display != nullptr ? display->decoration() : Display::kDecoration;
  if (core.type == B_BORDERED_WINDOW)
    margins.top = margins.left;  // no tab, the border all round
  // Margins push the edges outwards, and the 64-bit sum is clamped: a left edge 2 above INT32_MIN
  // with a margin of 5 stops at INT32_MIN instead of wrapping round.
  auto out = [](int32 edge, int64_t by) {
    return static_cast<int32>(std::clamp<int64_t>(edge + by, INT32_MIN, INT32_MAX));
  };
  return {out(frame.left, -int64_t{margins.left}), out(frame.top, -int64_t{margins.top}),
          out(frame.right, margins.right), out(frame.bottom, margins.bottom)};
}

bool Server::full_screen_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return core.full_screen;
}

bool Server::shown_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return core.shown;
}

// The caller gets shared ownership, so a core found here outlives its removal from the list. Null
// means no listed window has the id.
std::shared_ptr<WindowCore> Server::find(int32 id) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  for (const auto& w : windows_) {
    if (w->id == id)
      return w;
  }
  return nullptr;
}

bool Server::any_window_shown() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return std::any_of(windows_.begin(), windows_.end(),
                     [](const auto& w) { return w->shown && w->window; });
}

// The order is that of windows_, bottom to top, and hidden windows are included.
std::vector<int32> Server::app_windows() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  std::vector<int32> ids;
  for (const auto& w : windows_)
    ids.push_back(w->id);
  return ids;
}

// Everything is copied under one lock, so the region and the connected flag belong to the same
// moment as the frame.
WindowInfo Server::info(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  WindowInfo info;
  info.id = core.id;
  info.title = core.title;
  info.frame = core.full_screen && core.shown ? screen_rect(settings_.screen) : core.frame;
  info.shown = core.shown;
  info.full_screen = core.full_screen;
  info.direct = core.direct != nullptr;
  info.connected = core.connected;
  info.region = core.region;
  return info;
}

int32 Server::add_cover(clipping_rect frame, rgb_color color) {
  std::lock_guard<std::mutex> change(change_mutex_);
  int32 id;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    // The counter is shared with add_window, so a cover and a window can't have the same id;
    // owner_color_locked depends on that.
    id = next_id_++;
    covers_.push_back({id, frame, color});
  }
  commit(false);
  return id;
}

void Server::move_cover(int32 id, clipping_rect frame) {
  std::lock_guard<std::mutex> change(change_mutex_);
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    for (Cover& c : covers_) {
      // No match leaves the covers as they were, and the commit below runs regardless.
      if (c.id == id)
        c.frame = frame;
    }
  }
  commit(false);
}

void Server::remove_cover(int32 id) {
  std::lock_guard<std::mutex> change(change_mutex_);
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    covers_.erase(
        std::remove_if(covers_.begin(), covers_.end(), [&](const Cover& c) { return c.id == id; }),
        covers_.end());
  }
  commit(false);
}

// The caller holds state_mutex_ for as long as it uses the result, whose core pointers own
// nothing. The order is bottom to top: windows, then covers, then windows in full screen, so a
// cover hides a normal window but not a full-screen one.
std::vector<Server::Layer> Server::layers_locked() const {
  std::vector<Layer> layers;
  for (const auto& w : windows_) {
    if (w->shown && w->window && !w->full_screen)
      layers.push_back({w->id, w->frame, w.get()});
  }
  for (const Cover& c : covers_)
    layers.push_back({c.id, c.frame, nullptr});
  for (const auto& w : windows_) {
    if (w->shown && w->window && w->full_screen)
      layers.push_back({w->id, screen_rect(settings_.screen), w.get()});
  }
  return layers;
}

Region Server::visible_region_locked(const WindowCore& core,
                                     const std::vector<Layer>& layers) const {
  // The address of the core identifies its layer; without one, as for a hidden window, the region
  // is empty.
  size_t i = 0;
  while (i < layers.size() && layers[i].core != &core)
    ++i;
  if (i == layers.size())
    return {};
  // The region starts as the part of the window on the screen: on a screen from 0 to 639, a window
  // from 600 to 699 starts with columns 600 to 639. One wholly outside ends here.
  Region region = {intersect(layers[i].rect, screen_rect(settings_.screen))};
  if (is_empty(region.front()))
    return {};
  // The index moves past the window's own layer first, because subtracting that would leave
  // nothing. Layers below it are not considered.
  for (++i; i < layers.size(); ++i)
    region = subtract(region, layers[i].rect);
  return canonical(region);
}

// A layer here has no colour, so each one's is looked up by owner before the list goes to
// ownership; the desktop stands for the rest of the screen.
Ownership Server::ownership_locked(const std::vector<Layer>& layers) const {
  std::vector<Stacked> stacked;
  for (const Layer& layer : layers)
    stacked.push_back({layer.owner, layer.rect, owner_color_locked(layer.owner)});
  return ownership(stacked, {kDesktop, screen_rect(settings_.screen), kDesktopColor});
}

// Ids are unique across covers and windows, so at most one entry matches and searching the covers
// first doesn't affect the answer. An owner found in neither list gets the desktop's colour.
rgb_color Server::owner_color_locked(int32 owner) const {
  for (const Cover& c : covers_) {
    if (c.id == owner)
      return c.color;
  }
  for (const auto& w : windows_) {
    if (w->id == owner)
      return w->view_color;
  }
  return kDesktopColor;
}

std::vector<int32> Server::drawing() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  std::vector<int32> ids;
  for (const auto& w : windows_) {
    if (w->connected)
      ids.push_back(w->id);
  }
  return ids;
}

DisplayView Server::display_view() const {
  DisplayView view;
  // The buffer is fetched before state_mutex_ is taken; the screen and the windows are then read
  // under one lock and agree with each other.
  view.buffer = fBuffers.frame_buffer();
  std::lock_guard<std::mutex> state(state_mutex_);
  view.screen = settings_.screen;
  for (const auto& w : windows_) {
    // Windows detached by forget are left out, hidden ones are not. The frame is the window-mode
    // one, with full screen told by its own flag.
    if (w->window)
      view.windows.push_back({w->id, w->title, w->frame, w->shown, w->full_screen});
  }
  return view;
}

// The caller holds state_mutex_. Whether the window is shown plays no part, so a hidden window set
// to full screen already has the screen as its bounds.
clipping_rect Server::bounds_locked(const WindowCore& core) const {
  return core.full_screen ? screen_rect(settings_.screen) : core.frame;
}

}  // namespace standin
