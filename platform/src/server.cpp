/*
 * Runs the screen inside the process: it stacks windows and covers, works out which area each one
 * owns, paints that area and tells direct windows about changes through their hook. A change
 * updates the state under state_mutex_ and then calls commit, which lays out again, paints,
 * delivers notices and records what each window was told. change_mutex_ is taken before
 * state_mutex_ and held for the whole change, so changes follow one another, while state_mutex_ is
 * free when a hook runs. Window messages run on loop threads, hooks on connection threads and
 * screen queries on a task thread; the retrace count paces drawing.
 */
#include "server.h"

#include "input.h"
#include "pixels.h"
#include "rules.h"
#include "snapshot.h"

#include <future>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace standin {

namespace {

constexpr rgb_color kDesktopColor = {0x33, 0x66, 0x99, 0xFF};
constexpr int32 kDesktop = 0;

// Rectangles include their right and bottom edges, so a screen 640 wide ends at 639.
clipping_rect screen_rect(const ScreenSettings& s) { return {0, 0, s.width - 1, s.height - 1}; }

// Zero stands for the format's default. Resolving it before screens are compared means that rgb32
// with 0 bits and rgb32 with 32 bits count as the same screen.
uint32 normalized_bits(const ScreenSettings& s) {
  return s.bits_per_pixel ? s.bits_per_pixel : default_bits_per_pixel(s.format);
}

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// A record as the hook receives it, its clip list sized for the notice's rectangles.
std::shared_ptr<direct_buffer_info> make_record(const Notice& notice) {
  const size_t count = notice.clips.size();
  // The structure already holds one clip rectangle, so three clips need room for two more, and
  // none or one need no extra.
  const size_t size = sizeof(direct_buffer_info) + (count > 1 ? count - 1 : 0) * sizeof(clipping_rect);
  auto* info = static_cast<direct_buffer_info*>(std::calloc(1, size));
  if (info == nullptr) std::abort();
  info->buffer_state = static_cast<direct_buffer_state>(notice.buffer_state);
  info->bits = notice.bits;
  info->bytes_per_row = notice.bytes_per_row;
  info->bits_per_pixel = notice.bits_per_pixel;
  info->pixel_format = notice.pixel_format;
  info->layout = B_BUFFER_NONINTERLEAVED;
  info->orientation = B_BUFFER_TOP_TO_BOTTOM;
  info->clip_list_count = static_cast<uint32>(count);
  info->window_bounds = notice.window_bounds;
  info->clip_bounds = bounding_box(notice.clips);
  std::copy(notice.clips.begin(), notice.clips.end(), info->clip_list);
  // The memory came from calloc, so free releases it. Shared ownership lets the connection thread
  // keep the record after deliver has stopped waiting.
  return std::shared_ptr<direct_buffer_info>(info, std::free);
}

// The frame buffer and the record of what the server painted into it; false when there is
// not enough memory for them.
bool allocate_screen(const ScreenSettings& s, std::shared_ptr<FrameBuffer>& buffer, std::vector<uint8>& painted) {
  try {
    buffer = std::make_shared<FrameBuffer>(s.width, s.height, s.format, s.bits_per_pixel);
    // The record starts as a byte copy of the new buffer, so both have the same size and
    // paint_locked can use one offset for the two.
    painted.assign(buffer->bits(), buffer->bits() + buffer->size());
    return true;
  } catch (const std::bad_alloc&) {
    // The buffer may exist already when the copy fails; dropping it leaves the caller with
    // neither.
    buffer.reset();
    return false;
  }
}

}  // namespace

// One entry of the stack, which layers_locked lists from bottom to top. The core pointer owns
// nothing, so a list is built and used under one hold of state_mutex_.
struct Server::Layer {
  int32 owner;
  clipping_rect rect;
  WindowCore* core;  // null for a cover
};

Server& Server::get() {
  static Server* server = new Server;  // never destroyed: its threads may outlive main
  return *server;
}

Server::Server() = default;

// ---------------------------------------------------------------------------------------
// Opening

status_t Server::connect() {
  // Callers that arrive together wait here; once the first has opened the server, the rest find
  // fOpen set and return. After a failure fOpen stays false, so a later call tries again.
  std::lock_guard<std::mutex> once(connect_mutex_);
  if (fOpen.load()) return B_OK;

  Settings settings;
  std::string error;
  if (!read_settings(settings, error)) {
    say(error);
    return B_ERROR;
  }
  // A negative setting leaves the built-in deadline in force.
  if (settings.hook_deadline_us >= 0) fHookDeadline.store(settings.hook_deadline_us);
  {
    // A test's screen: headless, whatever the environment says about the screen.
    std::lock_guard<std::mutex> state(state_mutex_);
    if (screen_configured_) {
      settings.screen = settings_.screen;
      settings.display = Settings::DisplayChoice::headless;
    }
  }

  std::unique_ptr<Display> display;
  if (settings.display != Settings::DisplayChoice::headless) {
    if (sdl_display_available()) display = make_sdl_display(*this, settings, error);
    else error = "this build has no sdl display";
    if (!display && settings.display == Settings::DisplayChoice::sdl) {
      say("ZELVO_DISPLAY=sdl: cannot open the display: " + error);
      return B_ERROR;
    }
    // A failed display is an error even where none was named: running headless has to be asked
    // for, so a user does not end up with an invisible screen.
    if (!display) {
      say("no display can be opened (" + error + "); to run without one, set ZELVO_DISPLAY=headless");
      return B_ERROR;
    }
  }
  if (!display) display = make_headless_display(*this, settings.screen.rate_hz);

  settings.screen.bits_per_pixel = normalized_bits(settings.screen);
  std::shared_ptr<FrameBuffer> buffer;
  std::vector<uint8> painted;
  if (!allocate_screen(settings.screen, buffer, painted)) {
    const ScreenSettings& s = settings.screen;
    error = "not enough memory for a " + std::to_string(s.width) + "x" + std::to_string(s.height) + " screen of " +
            std::to_string(s.bits_per_pixel) + " bits per pixel";
    say("zelvo: " + error);
    // The display's own thread may run already: it is parked, and the display is never
    // destroyed.
    display->park();
    display.release();
    return B_NO_MEMORY;
  }
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    settings_ = settings;
    buffer_ = std::move(buffer);
    painted_ = std::move(painted);
    // commit paints differences against owned_, so the first layout has to be recorded and painted
    // before any change is committed.
    owned_ = ownership_locked(layers_locked());
    paint_all_locked(owned_);
    display_ = std::move(display);
    publish_screen_locked();
  }
  task_thread_ = std::thread([this] { run_tasks(); });
  // The server object is not destroyed at exit, so no destructor would stop the display; this
  // handler parks it. The lambda captures nothing because atexit takes a plain function pointer.
  std::atexit([] {
    Server& server = Server::get();
    if (server.display_) server.display_->park();
  });
  // Set after the buffer, layout and task thread exist. The release store makes them visible to a
  // thread that reads the flag with acquire order.
  fOpen.store(true, std::memory_order_release);
  display_->start();
  return B_OK;
}

std::string Server::display_name() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return display_ ? display_->name() : "";
}

// Copies the settings into atomics, so queries and retrace waits can read them without
// state_mutex_. They are stored one by one; a caller that needs values belonging together uses
// screen().
void Server::publish_screen_locked() {
  const ScreenSettings& s = settings_.screen;
  fScreenWidth.store(s.width, std::memory_order_release);
  fScreenHeight.store(s.height, std::memory_order_release);
  fScreenFormat.store(s.format, std::memory_order_release);
  fWindowMode.store(s.window_mode, std::memory_order_release);
  fScreenRate.store(s.rate_hz, std::memory_order_release);
  fRetrace.store(s.retrace, std::memory_order_release);
}

ScreenSettings Server::screen() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return settings_.screen;
}

void Server::configure_screen(const ScreenSettings& requested) {
  ScreenSettings s = requested;
  s.bits_per_pixel = normalized_bits(s);
  // Before the connection the screen is just remembered. connect then uses it in place of the one
  // from the settings and picks the headless display.
  if (!connected()) {
    std::lock_guard<std::mutex> state(state_mutex_);
    settings_.screen = s;
    screen_configured_ = true;
    publish_screen_locked();
    return;
  }
  std::lock_guard<std::mutex> change(change_mutex_);
  bool replace;
  bool rate_changed;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    const ScreenSettings old = settings_.screen;
    // Size, format and depth need a new buffer. A change of rate, window mode or retrace keeps the
    // pixels.
    replace = old.width != s.width || old.height != s.height || old.format != s.format ||
              old.bits_per_pixel != s.bits_per_pixel;
    rate_changed = old.rate_hz != s.rate_hz;
    // Everything the new screen needs is made before anything is replaced, so a failed
    // allocation leaves the old screen whole.
    if (replace) {
      auto buffer = std::make_shared<FrameBuffer>(s.width, s.height, s.format, s.bits_per_pixel);
      std::vector<uint8> painted(buffer->bits(), buffer->bits() + buffer->size());
      // A connected window's core still holds the old buffer, so its drawing thread has valid
      // memory until commit has delivered the notice about the new one.
      buffer_ = std::move(buffer);
      painted_ = std::move(painted);
      // The old layout says nothing about the new buffer; commit(true) paints all of it and
      // records ownership afresh.
      owned_.clear();
    }
    settings_.screen = s;
    publish_screen_locked();
  }
  if (rate_changed) display_->rate_changed(s.rate_hz);
  commit(replace);
}

// ---------------------------------------------------------------------------------------
// Windows

std::shared_ptr<WindowCore> Server::add_window(BWindow* window, const char* title, clipping_rect frame,
                                               std::shared_ptr<LooperCore> looper) {
  // A new window is on the list but not shown, so it takes no part in the layout until show.
  auto core = std::make_shared<WindowCore>();
  core->looper = std::move(looper);
  core->window = window;
  core->title = title ? title : "";
  core->frame = frame;
  std::lock_guard<std::mutex> state(state_mutex_);
  // Windows and covers take ids from the same counter, so an owner id in the layout names one or
  // the other, not both.
  core->id = next_id_++;
  windows_.push_back(core);
  return core;
}

void Server::start_connection_thread(WindowCore& core, BDirectWindow* direct) {
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    core.direct = direct;
  }
  WindowCore* c = &core;
  // The thread holds a plain pointer to the core, so stop_connection_thread must join it before
  // the core goes away.
  core.connection_thread = std::thread([c, direct] {
    std::unique_lock<std::mutex> lock(c->connection_mutex);
    for (;;) {
      c->connection_cv.wait(lock, [c] { return !c->notices.empty() || c->quit_connection; });
      // Reached with an empty queue only on quit. Notices still waiting are handed to the hook
      // first, so a stop notice queued before the quit is not lost.
      if (c->notices.empty()) return;
      std::shared_ptr<direct_buffer_info> info = std::move(c->notices.front());
      c->notices.pop_front();
      // The hook runs without the mutex, so deliver can time out and queue further notices
      // meanwhile.
      lock.unlock();
      direct->DirectConnected(info.get());
      info.reset();
      lock.lock();
      // Hooks run in queue order, so this count reaching a notice's ticket means that notice and
      // those before it are done.
      ++c->notices_done;
      c->connection_cv.notify_all();
    }
  });
}

void Server::stop_connection_thread(WindowCore& core) {
  {
    std::lock_guard<std::mutex> lock(core.connection_mutex);
    core.quit_connection = true;
    core.connection_cv.notify_all();
  }
  // Waits for a running hook to return, however long it takes, so this must not be called from the
  // hook itself. From quit_connection on, deliver queues nothing more for the window.
  if (core.connection_thread.joinable()) core.connection_thread.join();
  std::lock_guard<std::mutex> state(state_mutex_);
  core.direct = nullptr;
}

void Server::show(const std::shared_ptr<WindowCore>& core) {
  if (take_failure(Failure::show)) return;
  std::lock_guard<std::mutex> change(change_mutex_);
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    // A second Show changes nothing, not even the stacking order, and a window already given up
    // for deletion cannot come back.
    if (core->shown || core->window == nullptr) return;
    core->shown = true;
    // A shown window comes to the top of the application's windows.
    windows_.erase(std::remove(windows_.begin(), windows_.end(), core), windows_.end());
    // The list runs from bottom to top, so the end is the front.
    windows_.push_back(core);
  }
  // Logged before commit, so the event stands ahead of the start notice. hide logs after commit
  // for the mirror order: stop notice, then hidden.
  log({Event::shown, core->id});
  commit(false);
}

void Server::hide(WindowCore& core) {
  std::lock_guard<std::mutex> change(change_mutex_);
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (!core.shown) return;
    core.shown = false;
  }
  {
    std::lock_guard<std::mutex> queue(core.queue_mutex);
    // Messages that have not been dispatched are dropped with the hiding. A posted quit is a flag
    // of its own and survives this.
    core.queue.clear();
  }
  commit(false);
  log({Event::hidden, core.id});
}

void Server::destroy(WindowCore& core) {
  std::lock_guard<std::mutex> change(change_mutex_);
  bool first;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    // False when Quit has already logged the deletion and called forget, which keeps the log at
    // one event per window.
    first = core.window != nullptr;
    core.window = nullptr;
    core.shortcuts.clear();
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](const std::shared_ptr<WindowCore>& w) { return w.get() == &core; }),
                   windows_.end());
  }
  if (first) log({Event::destroyed, core.id});
  // commit walks windows_, which no longer holds this core. A connected window therefore has to be
  // hidden before destroy, or it gets no stop notice.
  commit(false);
}

// Takes the window out of the layers and stops message dispatch to it, but leaves the core in
// windows_, so the hide that follows can still deliver the stop notice.
void Server::forget(WindowCore& core) {
  std::lock_guard<std::mutex> state(state_mutex_);
  core.window = nullptr;
}

void Server::move(WindowCore& core, int32 left, int32 top) {
  std::lock_guard<std::mutex> change(change_mutex_);
  bool visible;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    // Keeps the frame's size; a frame that would leave the coordinate range stops at its end.
    auto end = [](int32 origin, int64_t extent) {
      // The sum is made in 64 bits: an extent of 99 from 2147483600 would end at 2147483699 and is
      // held at 2147483647.
      return static_cast<int32>(std::min<int64_t>(origin + extent, INT32_MAX));
    };
    const int64_t w = int64_t{core.frame.right} - core.frame.left;
    const int64_t h = int64_t{core.frame.bottom} - core.frame.top;
    core.frame = {left, top, end(left, w), end(top, h)};
    // A hidden or full-screen window keeps the new frame for later; the picture does not change,
    // so no commit is needed.
    visible = core.shown && !core.full_screen;
  }
  if (visible) commit(false);
}

status_t Server::set_full_screen(WindowCore& core, bool enable) {
  std::lock_guard<std::mutex> change(change_mutex_);
  bool shown;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (take_failure(Failure::full_screen)) return B_ERROR;
    if (core.full_screen == enable) return B_OK;
    // A window can be left on the desktop only where the screen has window mode; entering full
    // screen has no such condition.
    if (!enable && !settings_.screen.window_mode) return B_ERROR;
    core.full_screen = enable;
    shown = core.shown;
  }
  if (!shown) return B_OK;  // recorded; the start notice at Show describes it
  log({Event::mode_switch, core.id, enable ? 1u : 0u});
  if (display_) display_->full_screen_changed(core.id, enable);
  commit(false);
  return B_OK;
}

void Server::set_view_color(WindowCore& core, rgb_color color) {
  std::lock_guard<std::mutex> state(state_mutex_);
  // Records the colour without painting. Area already on the screen keeps its old colour until
  // commit next paints it.
  core.view_color = color;
}

void Server::add_shortcut(WindowCore& core, uint32 key, uint32 modifiers, BMessage* message) {
  std::lock_guard<std::mutex> state(state_mutex_);
  // Keys are stored in lower case and press_shortcut lowers its key too, so Q and q are one
  // shortcut. Adding the same key and modifiers again replaces the earlier entry.
  const uint32 k = static_cast<uint32>(std::tolower(static_cast<int>(key)));
  core.shortcuts.erase(std::remove_if(core.shortcuts.begin(), core.shortcuts.end(),
                                      [&](const Shortcut& s) { return s.key == k && s.modifiers == modifiers; }),
                       core.shortcuts.end());
  // The server owns the message from here on; the caller must not delete it.
  core.shortcuts.push_back({k, modifiers, std::unique_ptr<BMessage>(message)});
}

clipping_rect Server::frame_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  // A full-screen window reports the screen while it is shown. Its own frame stays stored and
  // comes back when it leaves full screen.
  return core.full_screen && core.shown ? screen_rect(settings_.screen) : core.frame;
}

bool Server::full_screen_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return core.full_screen;
}

bool Server::shown_of(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return core.shown;
}

// The shared pointer keeps the core alive after the lock is released, even if the window is
// destroyed meanwhile.
std::shared_ptr<WindowCore> Server::find(int32 id) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  for (const auto& w : windows_) {
    if (w->id == id) return w;
  }
  return nullptr;
}

bool Server::any_window_shown() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->shown && w->window; });
}

// Gives ids, bottom window first, including hidden ones. A window may go before the caller uses
// its id, so look it up with find and expect null.
std::vector<int32> Server::app_windows() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  std::vector<int32> ids;
  for (const auto& w : windows_) ids.push_back(w->id);
  return ids;
}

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

// ---------------------------------------------------------------------------------------
// Messages

status_t Server::post(WindowCore& core, std::unique_ptr<BMessage> message) {
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (!core.shown || core.window == nullptr) return B_ERROR;  // hidden windows get no messages
  }
  // The state lock is released before the queue's is taken. If the window is hidden in between,
  // the message is queued but not handled, because the loop tests shown again.
  std::lock_guard<std::mutex> queue(core.queue_mutex);
  core.queue.push_back(std::move(message));
  core.queue_cv.notify_all();
  return B_OK;
}

bool Server::press_shortcut(WindowCore& core, uint32 key, uint32 modifiers, bool send) {
  constexpr uint32 kModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
  const uint32 k = static_cast<uint32>(std::tolower(static_cast<int>(key)));
  std::unique_ptr<BMessage> copy;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    for (const Shortcut& s : core.shortcuts) {
      // A shortcut always includes the command key.
      if (s.key == k && (modifiers & kModifiers) == ((s.modifiers | B_COMMAND_KEY) & kModifiers)) {
        // A copy, so the shortcut works again next time. It is posted after the lock is released,
        // since post takes state_mutex_ itself.
        copy = std::make_unique<BMessage>(*s.message);
        break;
      }
    }
  }
  if (!copy) return false;
  if (send) post(core, std::move(copy));
  // True reports a match, not a delivery: post may still refuse the message for a hidden window.
  return true;
}

void Server::set_title(WindowCore& core, const char* title) {
  std::lock_guard<std::mutex> state(state_mutex_);
  core.title = title ? title : "";
}

// The loop of one window. It takes the core by shared pointer because Quit may delete the window
// from inside an iteration; after dispatch the code touches just the core and its looper, which
// both outlive the window.
void Server::run_message_loop(std::shared_ptr<WindowCore> core) {
  LooperCore& looper = *core->looper;
  looper.loop_thread.store(std::this_thread::get_id());
  looper.thread.store(find_thread(nullptr));
  for (;;) {
    std::unique_ptr<BMessage> message;
    bool quit;
    {
      std::unique_lock<std::mutex> queue(core->queue_mutex);
      core->queue_cv.wait(queue, [&] { return !core->queue.empty() || core->quit_thread || core->quit_posted; });
      // The destructor's request ends the loop at once and leaves queued messages undone. A posted
      // quit instead takes one more turn, ahead of the queued messages.
      if (core->quit_thread) break;
      quit = core->quit_posted;
      if (!quit) {
        message = std::move(core->queue.front());
        core->queue.pop_front();
      }
      // Set under the same lock that takes the message off, so wait_idle cannot find an empty
      // queue and no dispatch while the message is still to be handled.
      core->dispatching = true;
    }
    looper.lock();
    BWindow* window;
    {
      std::lock_guard<std::mutex> state(state_mutex_);
      // Read after the looper lock is held, since the window may have been hidden or deleted
      // during the wait for it. A quit goes through for a hidden window too.
      window = quit || core->shown ? core->window : nullptr;
    }
    // A quit request keeps the lock through QuitRequested and the window's deletion.
    if (window != nullptr) {
      if (quit) {
        // Deletes the window on this thread, so the pointer is dead once this returns.
        window->Quit();
      } else if (message->what == B_QUIT_REQUESTED) {
        if (window->QuitRequested()) window->Quit();
      } else if (!dispatch_input(*core, *window, message.get())) {
        // CurrentMessage reads this, so it is cleared before the message is freed at the end of
        // the turn.
        core->current = message.get();
        window->MessageReceived(message.get());
        core->current = nullptr;
      }
    }
    looper.unlock();
    bool gone;
    {
      std::lock_guard<std::mutex> state(state_mutex_);
      // Quit clears the pointer through forget, which is how the loop learns that its window is
      // gone.
      gone = core->window == nullptr;
    }
    {
      std::lock_guard<std::mutex> queue(core->queue_mutex);
      core->dispatching = false;
      core->queue_cv.notify_all();
    }
    if (gone) break;
  }
  // These stores come before ended is set, so a thread released from Quit finds the looper already
  // marked as stopped.
  looper.running.store(false);
  looper.thread.store(-1);
  std::lock_guard<std::mutex> ended(looper.ended_mutex);
  looper.ended = true;
  looper.ended_cv.notify_all();
}

void Server::post_quit(WindowCore& core) {
  std::lock_guard<std::mutex> queue(core.queue_mutex);
  // A flag rather than a message: hide clears the queue and post refuses hidden windows, but
  // neither stops a quit sent this way.
  core.quit_posted = true;
  core.queue_cv.notify_all();
}

bool Server::wait_idle(WindowCore& core, int32 timeout_ms) {
  std::unique_lock<std::mutex> queue(core.queue_mutex);
  // False means that the time ran out. Called from a message handler of the same window it waits
  // the full time, because that dispatch is still under way.
  return core.queue_cv.wait_for(queue, std::chrono::milliseconds(timeout_ms),
                                [&] { return core.queue.empty() && !core.dispatching; });
}

void Server::post_task(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(task_mutex_);
  tasks_.push_back(std::move(task));
  task_cv_.notify_all();
}

// Runs tasks one at a time in the order posted. Each runs without task_mutex_, so a task may post
// another, but a task that blocks holds up those behind it.
void Server::run_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(task_mutex_);
      task_cv_.wait(lock, [&] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

// ---------------------------------------------------------------------------------------
// Covers

int32 Server::add_cover(clipping_rect frame, rgb_color color) {
  std::lock_guard<std::mutex> change(change_mutex_);
  int32 id;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    id = next_id_++;
    // A later cover lies above earlier ones; moving a cover keeps its place in the stack.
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
      if (c.id == id) c.frame = frame;
    }
  }
  commit(false);
}

void Server::remove_cover(int32 id) {
  std::lock_guard<std::mutex> change(change_mutex_);
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    covers_.erase(std::remove_if(covers_.begin(), covers_.end(), [&](const Cover& c) { return c.id == id; }),
                  covers_.end());
  }
  commit(false);
}

// ---------------------------------------------------------------------------------------
// Layout, painting and notices

std::vector<Server::Layer> Server::layers_locked() const {
  // Order decides who is visible, bottom to top: ordinary windows, covers, then full-screen
  // windows, which thus hide the covers too.
  std::vector<Layer> layers;
  for (const auto& w : windows_) {
    if (w->shown && w->window && !w->full_screen) layers.push_back({w->id, w->frame, w.get()});
  }
  for (const Cover& c : covers_) layers.push_back({c.id, c.frame, nullptr});
  for (const auto& w : windows_) {
    if (w->shown && w->window && w->full_screen) layers.push_back({w->id, screen_rect(settings_.screen), w.get()});
  }
  return layers;
}

// Clips the window to the screen and cuts away the layers above it. A window 100 wide at 0 under a
// cover that spans its height from x 50 on keeps columns 0 to 49.
Region Server::visible_region_locked(const WindowCore& core, const std::vector<Layer>& layers) const {
  size_t i = 0;
  while (i < layers.size() && layers[i].core != &core) ++i;
  if (i == layers.size()) return {};
  Region region = {intersect(layers[i].rect, screen_rect(settings_.screen))};
  if (is_empty(region.front())) return {};
  for (++i; i < layers.size(); ++i) region = subtract(region, layers[i].rect);
  // commit compares this with the region last told to the window, so the same area has to come out
  // as the same list of rectangles.
  return canonical(region);
}

Ownership Server::ownership_locked(const std::vector<Layer>& layers) const {
  std::vector<Stacked> stacked;
  for (const Layer& layer : layers) stacked.push_back({layer.owner, layer.rect});
  return ownership(stacked, screen_rect(settings_.screen), kDesktop);
}

rgb_color Server::owner_color_locked(int32 owner) const {
  if (owner == kDesktop) return kDesktopColor;
  for (const Cover& c : covers_) {
    if (c.id == owner) return c.color;
  }
  for (const auto& w : windows_) {
    if (w->id == owner) return w->view_color;
  }
  // An id that no longer names a window or cover gets the desktop's colour.
  return kDesktopColor;
}

clipping_rect Server::bounds_locked(const WindowCore& core) const {
  // Unlike frame_of this ignores whether the window is shown, so the stop notice of a hidden
  // full-screen window still describes the screen.
  return core.full_screen ? screen_rect(settings_.screen) : core.frame;
}

// Paints one run of pixels within a row. The buffer must be the current one and the run must lie
// inside it, because the same offset is used in painted_.
void Server::paint_locked(const FrameBuffer& buffer, int32 x, int32 y, int32 count, rgb_color color) {
  const size_t bpp = buffer.bytes_per_pixel();
  // Room for 16 bytes per pixel, the most that encode_pixel may be asked to write here.
  uint8 pixel[16];
  encode_pixel(color, buffer.format(), bpp, pixel);
  uint8* out = buffer.pixel(x, y);
  uint8* shadow = painted_.data() + (out - buffer.bits());
  for (int32 i = 0; i < count; ++i) {
    std::memcpy(out + i * bpp, pixel, bpp);
    std::memcpy(shadow + i * bpp, pixel, bpp);
  }
}

void Server::paint_region_locked(const Region& region, rgb_color color) {
  for (const clipping_rect& r : region) {
    // Both edges belong to the rectangle, hence the added one: 10 to 19 is ten pixels.
    for (int32 y = r.top; y <= r.bottom; ++y) paint_locked(*buffer_, r.left, y, r.right - r.left + 1, color);
  }
}

void Server::paint_all_locked(const Ownership& owned) {
  for (const Owned& o : owned) paint_region_locked(o.region, owner_color_locked(o.owner));
}

// Carries a change of the state to the screen and to the windows. Call it with change_mutex_ held
// and state_mutex_ free. It plans and paints under state_mutex_, delivers notices without it, then
// paints the area that windows have given up.
void Server::commit(bool buffer_replaced) {
  struct Work {
    std::shared_ptr<WindowCore> core;
    uint32 state;
    Region region;
    clipping_rect bounds;
    Region lost;  // area the window gives up, painted after its hook
  };
  std::vector<Work> work;
  std::shared_ptr<FrameBuffer> buffer;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    const std::vector<Layer> layers = layers_locked();
    Ownership owned = ownership_locked(layers);
    // Collected before any notice goes out, so it names the windows that were drawing under the
    // old layout.
    std::vector<int32> connected;  // windows whose drawing thread may be writing now
    for (const auto& core : windows_) {
      if (core->connected) connected.push_back(core->id);
    }
    for (const auto& core : windows_) {
      if (core->direct == nullptr && !core->connected) continue;
      // A window that is connected but no longer wanted gets a stop; one that is wanted but not
      // connected gets a start.
      const bool wanted = core->shown && core->window != nullptr && core->direct != nullptr;
      Region region = wanted ? visible_region_locked(*core, layers) : Region{};
      const clipping_rect bounds = bounds_locked(*core);
      uint32 state_code;
      if (!core->connected && !wanted) continue;
      if (!core->connected) {
        state_code = B_DIRECT_START | B_BUFFER_RESET;
      } else if (!wanted) {
        state_code = B_DIRECT_STOP;
      } else {
        // Compared with what the last notice said, not with the last call, so a change that leaves
        // the window's bounds and region alone sends nothing.
        const bool moved = bounds != core->bounds;
        const bool clipped = region != core->region;
        if (!moved && !clipped && !buffer_replaced) continue;
        // A cover placed over a still window sets just the clipping bit. A new buffer adds reset
        // and resized, even where the window's frame stayed the same.
        state_code = B_DIRECT_MODIFY | (clipped ? uint32{B_CLIPPING_MODIFIED} : 0u) |
                     (moved ? uint32{B_BUFFER_MOVED} : 0u) |
                     (buffer_replaced ? uint32{B_BUFFER_RESET | B_BUFFER_RESIZED} : 0u);
      }
      // Empty after a buffer change, because the whole new buffer is painted below while drawing
      // threads still hold the old one.
      Region lost = core->connected && !buffer_replaced ? subtract(core->region, region) : Region{};
      work.push_back({core, state_code, std::move(region), bounds, std::move(lost)});
    }

    // Paint what changed hands now (the view colour over area a window is about to be
    // given), except area a connected window still draws into: that waits for its hook.
    if (buffer_replaced) {
      paint_all_locked(owned);
    } else {
      for (const Owned& o : owned) {
        // What the owner has now and did not have before. A window moved from columns 0 to 99 to
        // columns 50 to 149, in the same rows, gains 100 to 149.
        Region gained = subtract(o.region, part_of(owned_, o.owner));
        // owned_ is still the old layout here, so this takes out the area connected windows had
        // until now. It must run before owned_ is replaced below.
        for (int32 id : connected) gained = subtract(gained, part_of(owned_, id));
        paint_region_locked(gained, owner_color_locked(o.owner));
      }
    }
    owned_ = std::move(owned);
    buffer = buffer_;
  }

  // Stops first, so that area moving between windows is given up before it is given.
  std::stable_sort(work.begin(), work.end(), [](const Work& a, const Work& b) {
    // The sort is stable, so the remaining notices keep the bottom-to-top order of windows_.
    return (a.state & B_DIRECT_MODE_MASK) == B_DIRECT_STOP && (b.state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP;
  });
  for (Work& w : work) {
    Notice notice;
    notice.buffer_state = w.state;
    notice.bits = buffer->bits();
    notice.bytes_per_row = buffer->bytes_per_row();
    notice.bits_per_pixel = buffer->bits_per_pixel();
    notice.pixel_format = buffer->format();
    notice.window_bounds = w.bounds;
    notice.clips = w.region;
    // state_mutex_ is free during the hook, so the hook can ask for a window's frame or title,
    // which take that lock on the server side.
    deliver(*w.core, make_record(notice));
    std::lock_guard<std::mutex> state(state_mutex_);
    w.core->connected = (w.state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP;
    // Stored after the hook has returned or run out of time. Until then the core describes the
    // previous notice, which is what the drawing thread was working from.
    w.core->region = w.core->connected ? w.region : Region{};
    w.core->bounds = w.bounds;
    // This reference keeps the memory alive for a connected window; a stop gives it up.
    w.core->buffer = w.core->connected ? buffer : nullptr;
  }

  // Area given up by a window, now that its hook has returned.
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (buffer_ == buffer) {
      // True for an owner with a live connection. Its own drawing thread may already be filling
      // the area, so the server leaves it alone.
      auto drawn = [&](int32 owner) {
        return std::any_of(windows_.begin(), windows_.end(),
                           [&](const auto& core) { return core->id == owner && core->connected; });
      };
      for (const Work& w : work) {
        if (w.lost.empty()) continue;
        for (const Owned& o : owned_) {
          if (o.owner != w.core->id && !drawn(o.owner)) {
            // Limits the painting to the part of the lost area that this owner has now; a lost
            // area may be shared among several owners.
            paint_region_locked(intersect(w.lost, o.region), owner_color_locked(o.owner));
          }
        }
      }
    }
  }
  if (display_) display_->windows_changed();
}

// Waits for the hook at most the deadline; after that the server goes on with the change,
// as the platform does, and the record stays with the connection thread until its hook
// returns.
void Server::deliver(WindowCore& core, std::shared_ptr<direct_buffer_info> info) {
  Event event{Event::notice, core.id, info->buffer_state};
  event.format = info->pixel_format;
  event.bounds = info->window_bounds;
  event.clips.assign(info->clip_list, info->clip_list + info->clip_list_count);
  // Logged before the hook can run, so the notice precedes events the hook causes. It is logged
  // even where there is no connection thread to receive it.
  log(std::move(event));

  std::unique_lock<std::mutex> lock(core.connection_mutex);
  if (!core.connection_thread.joinable() || core.quit_connection) return;
  core.notices.push_back(std::move(info));
  // Waiting for the count to reach the ticket also waits for earlier late hooks: with notice 3
  // still running, the wait for notice 4 covers both.
  const uint64_t ticket = ++core.notices_posted;
  core.connection_cv.notify_all();
  {
    std::lock_guard<std::mutex> wait(hook_wait_mutex_);
    // While this count is above zero, ask_server holds back its answers.
    ++hooks_waited_for_;
  }
  const bigtime_t deadline = fHookDeadline.load();
  // The wait releases connection_mutex, which the connection thread needs to take the notice and
  // to count it as done.
  const bool returned = core.connection_cv.wait_for(lock, std::chrono::microseconds(deadline),
                                                    [&] { return core.notices_done >= ticket; });
  lock.unlock();
  {
    std::lock_guard<std::mutex> wait(hook_wait_mutex_);
    --hooks_waited_for_;
    hook_wait_cv_.notify_all();
  }
  if (returned) return;
  char call[160];
  std::snprintf(call, sizeof call, "DirectConnected of window %d did not return within %.3f s; the server goes on",
                static_cast<int>(core.id), static_cast<double>(deadline) / 1e6);
  report_rule(Rule::late_hook, call);
  log({Event::slow_hook, core.id});
}

// Runs a query on the task thread once no hook is being waited for. A hook that asks is itself
// being waited for, so its answer comes only after deliver has given up at the deadline.
void Server::ask_server(const std::function<void()>& answer) {
  // The task thread answers directly, since waiting for its own queue would block it for good.
  // Before the connection there is no task thread to ask.
  if (!connected() || std::this_thread::get_id() == task_thread_.get_id()) {
    answer();
    return;
  }
  std::promise<void> answered;
  std::future<void> done = answered.get_future();
  post_task([this, &answer, &answered] {
    {
      std::unique_lock<std::mutex> wait(hook_wait_mutex_);
      hook_wait_cv_.wait(wait, [&] { return hooks_waited_for_ == 0; });
    }
    answer();
    answered.set_value();
  });
  // Keeps this frame alive until the task has answered; the task holds references to the promise
  // and the callback.
  done.wait();
}

BRect Server::query_frame() {
  BRect frame;
  // The right and bottom edges are inclusive: 640 by 480 gives 0, 0, 639, 479.
  ask_server([&] { frame = BRect(0, 0, static_cast<float>(screen_width() - 1), static_cast<float>(screen_height() - 1)); });
  return frame;
}

color_space Server::query_format() {
  color_space format = B_NO_COLOR_SPACE;
  ask_server([&] { format = screen_format(); });
  return format;
}

// A timing whose totals give the screen's rate exactly: h_total a multiple of 40 and v_total
// of 25 make h_total * v_total a multiple of 1000.
status_t Server::query_mode(display_mode* mode) {
  if (mode == nullptr) return B_BAD_VALUE;
  ask_server([&] {
    const uint32 width = static_cast<uint32>(screen_width());
    const uint32 height = static_cast<uint32>(screen_height());
    const uint32 rate = static_cast<uint32>(std::max<int32>(1, fScreenRate.load(std::memory_order_acquire)));
    // Adds at least 160 columns and, below, 45 rows, rounded up: 640 by 480 becomes 800 by 525.
    const uint32 h_total = (width + 160 + 39) / 40 * 40;
    const uint32 v_total = (height + 45 + 24) / 25 * 25;
    *mode = display_mode{};
    mode->timing.h_display = static_cast<uint16>(width);
    mode->timing.v_display = static_cast<uint16>(height);
    mode->timing.h_total = static_cast<uint16>(h_total);
    mode->timing.v_total = static_cast<uint16>(v_total);
    // In kHz. Dividing by 40 and 25 first is exact and takes out the factor 1000: 20 * 21 * 60
    // gives 25200 for 800 by 525 at 60 Hz.
    mode->timing.pixel_clock = h_total / 40 * (v_total / 25) * rate;
    mode->space = screen_format();
    mode->virtual_width = static_cast<uint16>(width);
    mode->virtual_height = static_cast<uint16>(height);
  });
  return B_OK;
}

// Pairs the window's present bounds with the region it was last told, and describes an empty
// buffer before the server has one.
Notice Server::current_notice(const WindowCore& core) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  Notice n;
  n.buffer_state = B_DIRECT_MODIFY;
  n.bits = buffer_ ? buffer_->bits() : nullptr;
  n.bytes_per_row = buffer_ ? buffer_->bytes_per_row() : 0;
  n.bits_per_pixel = buffer_ ? buffer_->bits_per_pixel() : 0;
  n.pixel_format = buffer_ ? buffer_->format() : B_NO_COLOR_SPACE;
  n.window_bounds = bounds_locked(core);
  n.clips = core.region;
  return n;
}

void Server::deliver_raw(WindowCore& core, const Notice& notice) {
  std::lock_guard<std::mutex> change(change_mutex_);
  // Sends the notice exactly as given and leaves the core's connected, region, bounds and buffer
  // alone, so the next commit still compares with the last regular notice.
  deliver(core, make_record(notice));
}

// ---------------------------------------------------------------------------------------
// Frame buffer

FrameBufferCopy Server::read_frame_buffer(bool painted) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  FrameBufferCopy copy;
  if (!buffer_) return copy;
  copy.width = buffer_->width();
  copy.height = buffer_->height();
  copy.bytes_per_row = buffer_->bytes_per_row();
  copy.bits_per_pixel = buffer_->bits_per_pixel();
  copy.format = buffer_->format();
  // The painted copy holds what the server itself painted; the live one also has what windows
  // drew. Setting them side by side shows where the two differ.
  if (painted) copy.bytes = painted_;
  else copy.bytes.assign(buffer_->bits(), buffer_->bits() + buffer_->size());
  return copy;
}

DisplayView Server::display_view() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  DisplayView view;
  view.screen = settings_.screen;
  // Shared, so the display can go on reading the pixels after the lock is released, even if the
  // screen is replaced.
  view.buffer = buffer_;
  for (const auto& w : windows_) {
    if (w->window) view.windows.push_back({w->id, w->title, w->frame, w->shown, w->full_screen});
  }
  return view;
}

// ---------------------------------------------------------------------------------------
// Retrace

void Server::retrace() {
  FrameBufferCopy snapshot;
  // With quit_after at 3, the test first passes when two retraces have been counted and the third
  // is under way.
  bool quit;
  {
    std::unique_lock<std::mutex> lock(retrace_mutex_);
    // The quit comes at the given retrace, or at the first one after it that finds a window
    // shown to ask.
    quit = settings_.quit_after != 0 && !quit_sent_ && retraces_ + 1 >= settings_.quit_after &&
           any_window_shown();
    // Latched, so the windows are asked to quit once and later retraces pass by.
    quit_sent_ = quit_sent_ || quit;
    // The snapshot is read before this retrace is counted, once a drawing thread waits for
    // it: that thread has finished its frame, and none starts the next until the retrace is
    // signalled. A frame still drawn after a few periods is read as it stands.
    if (quit && !settings_.snapshot.empty()) {
      const int32 rate = std::max<int32>(1, fScreenRate.load(std::memory_order_acquire));
      // Four periods, but at least a tenth of a second: 60 Hz gives 66666 microseconds, raised to
      // 100000, and 10 Hz gives 400000.
      const auto bound = std::chrono::microseconds(std::max<int64_t>(100000, 4 * 1000000 / rate));
      // The wait lets go of retrace_mutex_, so a drawing thread can enter wait_retrace, raise the
      // count and wake this one.
      retrace_cv_.wait_for(lock, bound, [&] { return retrace_waiters_ > 0; });
      snapshot = snapshot_or_exit();
    }
    // Counted under the mutex and signalled after it, so a waiter that wakes finds the count
    // already raised.
    ++retraces_;
  }
  retrace_cv_.notify_all();
  if (!quit) return;
  if (!settings_.snapshot.empty()) {
    std::string error;
    // A picture that cannot be written is a failed run, not a quiet one.
    if (!write_png(snapshot, settings_.snapshot, error)) {
      say("ZELVO_SNAPSHOT: " + error);
      _exit(1);
    }
  }
  for (int32 id : app_windows()) {
    // The request travels as an ordinary message, so QuitRequested can still refuse. Hidden
    // windows turn it down in post.
    if (auto core = find(id)) post(*core, std::make_unique<BMessage>(B_QUIT_REQUESTED));
  }
}

status_t Server::wait_retrace(bigtime_t timeout) {
  if (!fRetrace.load(std::memory_order_acquire)) return B_ERROR;
  const bool may_stall = display_ && display_->may_stall();
  const int32 rate = std::max<int32>(1, fScreenRate.load(std::memory_order_acquire));
  std::unique_lock<std::mutex> lock(retrace_mutex_);
  // Taken under the lock, so the caller waits for the next retrace even when one has just passed.
  const uint64_t start = retraces_;
  auto passed = [&] { return retraces_ > start; };
  // Counted while waiting, so that a retrace that reads the frame buffer knows a frame ended.
  ++retrace_waiters_;
  retrace_cv_.notify_all();
  struct Done {
    uint64_t& waiters;
    // The guard is declared after the lock, so it is destroyed first: the count drops on every way
    // out while the mutex is still held.
    ~Done() { --waiters; }
  } done{retrace_waiters_};
  if (timeout >= 0) {
    return retrace_cv_.wait_for(lock, std::chrono::microseconds(timeout), passed) ? B_OK : B_TIMED_OUT;
  }
  // At 60 Hz the limit is 33333 + 2000 microseconds. The result is B_OK whether or not a retrace
  // came, so a drawing loop keeps its pace.
  if (may_stall) {
    // A display that stopped presenting: after about two periods the clock stands in.
    retrace_cv_.wait_for(lock, std::chrono::microseconds(2 * 1000000 / rate + 2000), passed);
    return B_OK;
  }
  retrace_cv_.wait(lock, passed);
  return B_OK;
}

uint64_t Server::retrace_count() const {
  std::lock_guard<std::mutex> lock(retrace_mutex_);
  return retraces_;
}

// Has no time limit, so it returns only while something goes on calling retrace; zero returns at
// once.
void Server::wait_retraces(uint32 n) {
  std::unique_lock<std::mutex> lock(retrace_mutex_);
  const uint64_t target = retraces_ + n;
  retrace_cv_.wait(lock, [&] { return retraces_ >= target; });
}

FrameBufferCopy Server::snapshot_or_exit() const {
  try {
    return read_frame_buffer(false);
  } catch (const std::bad_alloc&) {
    say("ZELVO_SNAPSHOT: not enough memory for a copy of the screen");
    // Ends the process with a failure status without running exit handlers, as retrace does when
    // the picture cannot be written.
    _exit(1);
  }
}

bool Server::write_snapshot(const std::string& path, std::string& error) const {
  return write_png(read_frame_buffer(false), path, error);
}

// ---------------------------------------------------------------------------------------
// Event log

void Server::log(Event event) { log_.add(std::move(event)); }

std::vector<Event> Server::events() const { return log_.events(); }

EventLogUse Server::event_log_use() const { return log_.use(); }

void Server::clear_events() { log_.clear(); }

}  // namespace standin
